// Daemonising into a new session.
#include "Velmor/Sys/Setsid.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

#include "Velmor/detail/Runtime.hpp"

namespace Velmor {
namespace {

TEST(FullDaemonize, CallerSeesHowTheDetachedProcessEnded) {
    struct Case {
        int how;  // exit code, or -signal
        int status;
    } cases[] = {{7, 7 << 8}, {0, 0}, {-SIGKILL, (128 + SIGKILL) << 8}};
    for (const auto& c : cases) {
        const pid_t session = ::getsid(0);
        if (Sys::Setsid::full_daemonize({.keep_parent = true}) == 0) {
            // The grandchild: a new session, and it leaves at once.
            if (::getsid(0) == session || ::getsid(0) == ::getpid()) ::_exit(99);
            if (c.how < 0) ::raise(-c.how);
            ::_exit(c.how);
        }
        EXPECT_EQ(detail::child_status(), c.status) << c.how;
    }
}

}  // namespace
}  // namespace Velmor

// Daemonising into a new session.
#include "Velmor/Sys/Setsid.hpp"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "Velmor/detail/Io.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/detail/UniqueFd.hpp"
#include "tests/unit/support/Seccomp.hpp"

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

// A child whose new session fails reports and ends: only the caller comes
// back from full_daemonize, with the error number as the child's status.
TEST(FullDaemonize, AChildThatFailsEndsThereAndReports) {
    detail::Pipe said, err;
    ASSERT_TRUE(detail::make_pipe(said));
    ASSERT_TRUE(detail::make_pipe(err));
    const pid_t caller = ::fork();
    ASSERT_GE(caller, 0);
    if (caller == 0) {
        ::dup2(err.write.get(), 2);
        Velmor::test::fail_syscall_from_now_on(SYS_setsid, EPERM);
        std::string line;
        try {
            line = Sys::Setsid::full_daemonize({.keep_parent = true}) == 0
                       ? "detached"
                       : "caller " + std::to_string(detail::child_status());
        } catch (const std::exception& e) {
            line = std::string("threw ") + e.what();
        }
        line += '\n';
        (void)!::write(said.write.get(), line.data(), line.size());
        ::_exit(0);
    }
    said.write.reset();
    err.write.reset();
    std::string lines, report;
    ASSERT_TRUE(detail::read_to_end(said.read.get(), lines).ok());
    ASSERT_TRUE(detail::read_to_end(err.read.get(), report).ok());
    int status = 0;
    ASSERT_EQ(::waitpid(caller, &status, 0), caller);
    EXPECT_EQ(lines, "caller " + std::to_string(EPERM << 8) + "\n");
    EXPECT_EQ(report, "The system failed to start a new session for a detached process: Operation not permitted\n");
}

}  // namespace
}  // namespace Velmor

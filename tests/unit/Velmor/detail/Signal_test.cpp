#include "Velmor/detail/Signal.hpp"

#include <gtest/gtest.h>

#include <csignal>

#include "Velmor/detail/Runtime.hpp"

namespace Velmor::detail {
namespace {

void (*disposition(int sig))(int) {
    struct sigaction now {};
    ::sigaction(sig, nullptr, &now);
    return now.sa_handler;
}

// Set for the scope and put back after; a disposition the system refuses
// is an error, and nothing is put back for it.
TEST(ScopedSignal, SetsForTheScopeOrFails) {
    ASSERT_EQ(disposition(SIGUSR2), SIG_DFL);
    {
        ScopedSignal ignore(SIGUSR2, SIG_IGN);
        EXPECT_EQ(disposition(SIGUSR2), SIG_IGN);
    }
    EXPECT_EQ(disposition(SIGUSR2), SIG_DFL);
    try {
        ScopedSignal refused(SIGKILL, SIG_IGN);
        ADD_FAILURE() << "SIGKILL took a disposition";
    } catch (const PlainError& e) {
        EXPECT_STREQ(e.what(), "The system failed to set the disposition of signal 9: Invalid argument");
    }
}

}  // namespace
}  // namespace Velmor::detail

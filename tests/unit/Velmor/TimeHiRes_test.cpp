/*
 * Checks the clock readings, the fractional sleep and the exceptions for failed calls against the
 * running system. Elapsed time is measured with steady_clock, which doesn't move when the wall
 * clock is set, and the upper limits are wide to allow for scheduling delays.
 */
#include "Velmor/TimeHiRes.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>

#include <chrono>
#include <cmath>
#include <cstring>

#include "Velmor/Exception.hpp"
#include "Velmor/detail/Runtime.hpp"

namespace {

using Velmor::TimeHiRes::clock_gettime;
using Velmor::TimeHiRes::gettimeofday;
using Velmor::TimeHiRes::sleep;

TEST(TimeHiRes, ClocksAgreeWithEachOther) {
    // Read twice so that a second boundary between the readings cannot fail the test.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto ts = clock_gettime();
        const double t = Velmor::TimeHiRes::time();
        const auto tv = gettimeofday();
        if (ts.sec != tv.sec) continue;
        EXPECT_EQ(static_cast<std::int64_t>(std::floor(t)), ts.sec);
        EXPECT_GE(ts.nsec, 0);
        EXPECT_LT(ts.nsec, 1000000000);
        EXPECT_LT(tv.usec, 1000000);
        return;
    }
    FAIL() << "clock readings never agreed";
}

TEST(TimeHiRes, SleepTakesAboutThatLong) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_DOUBLE_EQ(sleep(0.05), 0.05);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_GE(ms.count(), 45);
    EXPECT_LT(ms.count(), 1000);
}

// An empty handler is enough: it replaces the default action of SIGALRM, which would end the
// process, and still interrupts the sleep.
extern "C" void on_alarm(int) {}

TEST(TimeHiRes, SignalEndsSleepEarlyWithoutError) {
    struct sigaction sa {}, old {};
    sa.sa_handler = on_alarm;
    sigemptyset(&sa.sa_mask);
    ASSERT_EQ(sigaction(SIGALRM, &sa, &old), 0);
    struct itimerval it {};
    // The timer fires once after 20 ms; it_interval stays zero, so it doesn't repeat.
    it.it_value.tv_usec = 20000;
    ASSERT_EQ(setitimer(ITIMER_REAL, &it, nullptr), 0);
    const auto start = std::chrono::steady_clock::now();
    // The result is the requested time, not the time slept, so only the elapsed time below shows
    // the early end.
    EXPECT_DOUBLE_EQ(sleep(5), 5.0);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_LT(ms.count(), 2000);
    sigaction(SIGALRM, &old, nullptr);
}

TEST(TimeHiRes, FailuresAreTyped) {
    try {
        sleep(-1);
        FAIL() << "no exception";
    } catch (const Velmor::Exception& e) {
        EXPECT_EQ(e.type(), "System::SleepFailed");
        EXPECT_EQ(e.error(), EINVAL);
    }
    // 1234 is a marker: the exception must carry the call's own error while the caller's errno
    // stays as it was.
    errno = 1234;
    try {
        Velmor::TimeHiRes::_get_time_from_syscall(228, 0, reinterpret_cast<void*>(8));  // bad buffer
        FAIL() << "no exception";
    } catch (const Velmor::Exception& e) {
        EXPECT_EQ(e.type(), "System::CallFailed");
        EXPECT_EQ(e.error(), EFAULT);
    }
    EXPECT_EQ(errno, 1234);
}

}  // namespace

// Scoped alarms.
#include "Velmor/Alarm.hpp"

#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <ctime>

#include "Velmor/ForkSync.hpp"
#include "Velmor/Value.hpp"
#include "Velmor/detail/Runtime.hpp"

namespace Velmor {
namespace {

void nap(double s) {
    timespec ts{static_cast<time_t>(s), static_cast<long>((s - double(time_t(s))) * 1e9)};
    while (::nanosleep(&ts, &ts) != 0) {
    }
}

// Alarms belong to the process: each case runs in a forked child and
// reports what was left of the outer alarm after the inner one went away.
long outer_left_after(unsigned outer_s, unsigned inner_s, double nap_s) {
    return ForkSync::do_in_child_scalar([=] {
               Alarm outer(outer_s);
               {
                   Alarm inner(inner_s);
                   nap(nap_s);
               }
               return Value(static_cast<long>(::alarm(0)));
           })
        .to_int();
}

TEST(Alarm, NestedAlarmsRestoreTheOuterOne) {
    // About 8 of the outer 10 seconds are left; a busy machine may take a
    // few seconds more for the nap, never as many as the inner alarm's 5.
    const long left = outer_left_after(10, 5, 1.2);
    EXPECT_GE(left, 5);
    EXPECT_LE(left, 9);
    // The outer alarm's time passed while the inner one ran: it fires 1 s on.
    EXPECT_EQ(outer_left_after(1, 3, 1.6), 1);
    const Value fractional = ForkSync::do_in_child_scalar([] {
        Alarm a(0.3);
        itimerval now{};
        ::getitimer(ITIMER_REAL, &now);
        const bool armed = now.it_value.tv_sec == 0 && now.it_value.tv_usec > 0;
        nap(0.6);
        return Value(armed && Alarm::fired() && a.get_length() == 0.3);
    });
    EXPECT_EQ(fractional, Value(true));
}

volatile std::sig_atomic_t g_callers_alarm = 0;
extern "C" void callers_alarm_handler(int) { g_callers_alarm = 1; }

// An alarm without a handler of its own leaves the caller's handler in
// place: it fires there, and is still there afterwards.
TEST(Alarm, WithoutAHandlerKeepsTheCallersOne) {
    const Value kept = ForkSync::do_in_child_scalar([] {
        struct sigaction sa {};
        sa.sa_handler = callers_alarm_handler;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGALRM, &sa, nullptr);
        {
            Alarm a(0.2);
            nap(0.5);
        }
        struct sigaction now {};
        ::sigaction(SIGALRM, nullptr, &now);
        return Value(g_callers_alarm == 1 && !Alarm::fired() && now.sa_handler == callers_alarm_handler);
    });
    EXPECT_EQ(kept, Value(true));
}

// Lengths no timer can hold: NaN is refused before anything changes;
// infinity and 2^32 seconds or more are armed for the longest alarm.
TEST(Alarm, LengthsOutOfRange) {
    const Value results = ForkSync::do_in_child_scalar([] {
        Array out;
        try {
            Alarm a(std::nan(""));
            out.push_back("armed");
        } catch (const PlainError& e) {
            struct sigaction now {};
            ::sigaction(SIGALRM, nullptr, &now);
            out.push_back(std::string(e.what()) + (now.sa_handler == SIG_DFL ? " (unchanged)" : " (changed)"));
        }
        for (const double length : {4294967296.0, 1e300, HUGE_VAL, 4294967296.5}) {
            Alarm a(length);
            itimerval now{};
            ::getitimer(ITIMER_REAL, &now);
            out.push_back(static_cast<long>(now.it_value.tv_sec) >= 4294967290L);
        }
        return Value(out);
    });
    EXPECT_EQ(results, Value(Array{"An alarm's length must be a number of seconds, not NaN. (unchanged)", true, true,
                                   true, true}));
}

}  // namespace
}  // namespace Velmor

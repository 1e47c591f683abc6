// Scoped alarms.
#include "Velmor/Alarm.hpp"

#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include <ctime>

#include "Velmor/ForkSync.hpp"
#include "Velmor/Value.hpp"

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
    const long left = outer_left_after(10, 5, 1.2);
    EXPECT_GE(left, 8);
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

}  // namespace
}  // namespace Velmor

// The monotonic deadline and poll(2)'s time-out.
#include "Velmor/detail/Deadline.hpp"

#include <gtest/gtest.h>

namespace Velmor::detail {
namespace {

// Seconds go in and milliseconds come out: 0.0001 s is 0.1 ms, which becomes 1, and 2.5 s becomes
// 2500.
TEST(Deadline, PollTimeouts) {
    EXPECT_EQ(poll_timeout_ms(std::nullopt), -1);
    EXPECT_EQ(poll_timeout_ms(0.0), 0);
    EXPECT_EQ(poll_timeout_ms(-0.5), 0);  // never a negative (endless) poll
    EXPECT_EQ(poll_timeout_ms(0.0001), 1);  // rounded up: never early
    EXPECT_EQ(poll_timeout_ms(2.5), 2500);
    // 1e12 s is 1e15 ms, more than an int holds, so the largest int is given.
    EXPECT_EQ(poll_timeout_ms(1e12), 2147483647);
}

TEST(Deadline, PassesOnceAndNeverWithoutALimit) {
    EXPECT_TRUE(Deadline::after(0).passed());
    EXPECT_EQ(Deadline::after(-1).left(), 0.0);
    const auto later = Deadline::after(60);
    EXPECT_FALSE(later.passed());
    // A second of slack allows for the time that runs between making the deadline and reading it.
    EXPECT_GT(*later.left(), 59.0);
    EXPECT_GT(later.poll_ms(), 59000);
    EXPECT_FALSE(Deadline::never().passed());
    EXPECT_EQ(Deadline::never().left(), std::nullopt);
    EXPECT_EQ(Deadline::never().poll_ms(), -1);
    // Here zero means no limit, while after(0) has passed at once.
    EXPECT_TRUE(Deadline::after_unless_zero(0).unlimited());
    EXPECT_FALSE(Deadline::after_unless_zero(1).unlimited());
}

}  // namespace
}  // namespace Velmor::detail

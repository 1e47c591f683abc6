// Velmor::detail monotonic time: the one clock of every wait and time limit
// (CLOCK_MONOTONIC: never goes back, unmoved by changes of the wall clock).
#pragma once

#include <optional>

namespace Velmor::detail {

/// Seconds on CLOCK_MONOTONIC.  Cannot fail on Linux.
double monotonic_seconds() noexcept;

/// poll(2)'s timeout for a wait of `seconds`: milliseconds rounded up (a
/// wait never ends before its limit), 0 for a limit already reached, capped
/// at INT_MAX; -1 (no limit) for none.  Never fails.
int poll_timeout_ms(std::optional<double> seconds) noexcept;

/// A point in monotonic time by which a wait ends, or no limit at all.
class Deadline {
  public:
    /// No limit: never passes.
    static Deadline never() noexcept { return Deadline(); }
    /// `seconds` from now; zero or less has passed already.
    static Deadline after(double seconds) noexcept { return Deadline(monotonic_seconds() + seconds); }
    /// after(seconds) for a positive limit, else never(): the common "0 means
    /// no limit" of time-out options.
    static Deadline after_unless_zero(double seconds) noexcept { return seconds > 0 ? after(seconds) : never(); }

    bool unlimited() const noexcept { return !at_; }
    bool passed() const noexcept { return at_ && monotonic_seconds() >= *at_; }
    /// Seconds left (0 once passed); none without a limit.
    std::optional<double> left() const noexcept;
    /// poll_timeout_ms(left()).
    int poll_ms() const noexcept { return poll_timeout_ms(left()); }

  private:
    Deadline() = default;
    explicit Deadline(double at) : at_(at) {}
    std::optional<double> at_;
};

}  // namespace Velmor::detail

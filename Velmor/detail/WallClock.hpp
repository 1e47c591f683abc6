// Velmor::detail wall-clock time: the one reading of the calendar time in
// whole seconds (time stamps, ages of files, expiry times), and the one
// place tests fix it.  Waits and time limits use the monotonic clock
// (Deadline.hpp) instead.
#pragma once

#include <ctime>
#include <functional>

namespace Velmor::detail {

/// Tests set it to fix the time; empty: the system's clock.
inline std::function<std::time_t()> wall_clock_override;

/// Seconds since the epoch (time(2)), or the test override's answer.
/// Never fails.
std::time_t wall_seconds() noexcept;

}  // namespace Velmor::detail

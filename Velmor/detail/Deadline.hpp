// Velmor::detail monotonic time: the one clock of every wait and time limit.
#pragma once

namespace Velmor::detail {

/// Seconds on CLOCK_MONOTONIC (never goes back, not the wall clock).
/// Cannot fail on Linux.
double monotonic_seconds() noexcept;

}  // namespace Velmor::detail

// Velmor::CloseFDs: closing every descriptor above standard error.
#pragma once

#include <vector>

namespace Velmor::CloseFDs {

/// Closes every descriptor above 2 except those in keep.  Async-signal-safe
/// (meant for a forked child before it starts a program); never fails.
void fast_closefds(const std::vector<int>& keep = {}) noexcept;

/// fast_closefds with at most one exception (-1: none), as the child side
/// of a start takes its closer (detail::prepare_exec).  Returns 0.
int closefds_except(int keep) noexcept;

}  // namespace Velmor::CloseFDs

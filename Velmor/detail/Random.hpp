// Velmor::detail random numbers: the process's one source (temporary
// names, exception identifiers, the spread of retries), seeded by the
// kernel.  Not for secrets.
#pragma once

#include <cstdint>
#include <functional>

namespace Velmor::detail {

/// Tests set it to choose the draws: called with the limit, its answer is
/// taken modulo the limit.  Empty: the generator.
inline std::function<std::uint32_t(std::uint32_t limit)> random_override;

/// A number below `limit` (0 when limit is 0).  The generator is seeded
/// from the kernel (getrandom) on first use and again in a forked child,
/// so that parent and child never draw the same numbers.  Never fails.
std::uint32_t random_below(std::uint32_t limit) noexcept;

}  // namespace Velmor::detail

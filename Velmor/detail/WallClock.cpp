#include "Velmor/detail/WallClock.hpp"

namespace Velmor::detail {

std::time_t wall_seconds() noexcept {
    // A test's override answers instead (it must not throw: this is noexcept).
    if (wall_clock_override) return wall_clock_override();
    return std::time(nullptr);
}

}  // namespace Velmor::detail

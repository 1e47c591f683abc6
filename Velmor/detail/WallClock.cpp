#include "Velmor/detail/WallClock.hpp"

namespace Velmor::detail {

std::time_t wall_seconds() noexcept {
    if (wall_clock_override) {
        try {
            return wall_clock_override();
        } catch (...) {
            // A failing test override falls back on the system's clock.
        }
    }
    return std::time(nullptr);
}

}  // namespace Velmor::detail

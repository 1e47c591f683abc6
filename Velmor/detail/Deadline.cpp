#include "Velmor/detail/Deadline.hpp"

#include <ctime>

namespace Velmor::detail {

double monotonic_seconds() noexcept {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

}  // namespace Velmor::detail

/*
 * Turns an optional limit in seconds into the time left and a poll timeout, an empty optional
 * meaning no limit throughout.
 */
#include "Velmor/detail/Deadline.hpp"

#include <cmath>
#include <ctime>

namespace Velmor::detail {

double monotonic_seconds() noexcept {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

int poll_timeout_ms(std::optional<double> seconds) noexcept {
    if (!seconds) return -1;
    // Written as a negation so that NaN also gives 0 and never reaches the cast.
    if (!(*seconds > 0)) return 0;
    const double ms = std::ceil(*seconds * 1000.0);
    return ms > 2147483647.0 ? 2147483647 : static_cast<int>(ms);
}

std::optional<double> Deadline::left() const noexcept {
    if (!at_) return std::nullopt;
    const double rest = *at_ - monotonic_seconds();
    return rest > 0 ? rest : 0.0;
}

}  // namespace Velmor::detail

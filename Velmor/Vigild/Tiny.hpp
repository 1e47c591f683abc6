// Velmor::Vigild::Tiny: tells the service monitor to leave a service alone
// for a while (its suspension file).
#pragma once

#include <optional>
#include <string_view>

namespace Velmor::Vigild::Tiny {

/// Writes the service's suspension file for `delay` seconds from `now`.
/// True when written, false when the write failed, none when the directory
/// cannot be made.
std::optional<bool> suspend_service(std::string_view service, std::optional<long> delay = std::nullopt,
                                    std::optional<long> now = std::nullopt);

}  // namespace Velmor::Vigild::Tiny

// Velmor::Rekindle::Systemd: questions about one systemd unit.
//
// Only what the factory, the service object and the run sequence ask so far
// is here: every query answers "no unit" (empty property map, empty fields).
// The control-program queries come with the systemd back-end.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace Velmor::Rekindle::Systemd {

/// Unit property map: systemd property name -> value text.
using PropertyMap = std::map<std::string, std::string, std::less<>>;

/// The unit's property map; empty when the query gives nothing.
PropertyMap get_service_info_via_systemd(std::string_view service);

/// The property map when the service has a unit on a systemd host; none
/// otherwise (an empty map counts as no unit).
std::optional<PropertyMap> has_service_via_systemd(std::string_view service);

/// How the unit's main process ended, each field empty when unknown.
struct CodeAndSignal {
    std::string active_state;
    std::string exit_code;
    std::string exit_signal;
};
CodeAndSignal get_code_and_signal_via_systemd(std::string_view service);

}  // namespace Velmor::Rekindle::Systemd

#include "Velmor/Rekindle/Systemd.hpp"

namespace Velmor::Rekindle::Systemd {

// Not built yet: no query runs the control program; every unit is unknown.
PropertyMap get_service_info_via_systemd(std::string_view) { return {}; }

// Not built yet: reports that no unit exists.
std::optional<PropertyMap> has_service_via_systemd(std::string_view service) {
    PropertyMap props = get_service_info_via_systemd(service);
    if (props.empty()) return std::nullopt;
    return props;
}

// Not built yet: reports empty fields (the caller reads them as "unknown").
CodeAndSignal get_code_and_signal_via_systemd(std::string_view) { return {}; }

}  // namespace Velmor::Rekindle::Systemd

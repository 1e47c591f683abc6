// Velmor::Services::Installed: whether a service's software is installed
// here: always for the panel's own daemons, by a probe of its own for the
// services that have one, else when the service monitor has a file for it.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Velmor::Services {

namespace AlwaysInstalled {
/// Installed on every server.
extern const std::vector<std::string> SERVICES;
}  // namespace AlwaysInstalled

namespace Installed {

using Probe = std::function<bool()>;

/// True when installed.  A name that is no valid service name is refused
/// with a logged warning (not installed).
bool service_is_installed(std::string_view service);
/// True when the monitor has a file for the service.
bool _service_has_vigild_file(std::string_view service);
/// The probes, by code name ("exim", "exim_altport" ...); tests replace one.
std::map<std::string, Probe, std::less<>>& probes();

}  // namespace Installed
}  // namespace Velmor::Services

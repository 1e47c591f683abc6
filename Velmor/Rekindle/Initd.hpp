// Velmor::Rekindle::Initd: whether a service has an init script.
#pragma once

#include <string>
#include <string_view>


namespace Velmor::Rekindle::Initd {

/// The init-script directory.
inline std::string INIT_D_DIR = "/etc/init.d";

/// The name of the service's init script on this system: the operating
/// system's name for it where the distribution names it differently
/// (exim -> exim4), else the service name.
std::string script_name(std::string_view service);

/// True when INIT_D_DIR/<service> (or the script under the system's name
/// for the service) is an executable plain file; false for an empty name.  Throws the node-name validation's exception for a name that
/// is no single path component.
bool has_service_via_initd(std::string_view service);

}  // namespace Velmor::Rekindle::Initd

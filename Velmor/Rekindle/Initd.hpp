// Velmor::Rekindle::Initd: whether a service has an init script.
#pragma once

#include <string>
#include <string_view>


namespace Velmor::Rekindle::Initd {

/// The init-script directory.
inline std::string INIT_D_DIR = "/etc/init.d";

/// True when INIT_D_DIR/<service> is an executable plain file; false for an
/// empty name.  Throws the node-name validation's exception for a name that
/// is no single path component.
bool has_service_via_initd(std::string_view service);

}  // namespace Velmor::Rekindle::Initd

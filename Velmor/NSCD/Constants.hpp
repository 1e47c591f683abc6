// Velmor::NSCD::Constants: where the name-service cache daemon lives.
#pragma once

#include <string>

namespace Velmor::NSCD::Constants {

/// The daemon's UNIX-domain socket.
inline std::string NSCD_SOCKET = "/var/run/nscd/socket";
/// Its configuration file (read by nothing here).
inline std::string NSCD_CONFIG_FILE = "/etc/nscd.conf";

}  // namespace Velmor::NSCD::Constants

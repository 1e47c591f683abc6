// Velmor::Server::Utils: where this process sits among the panel's daemons.
#pragma once

#include <string>

namespace Velmor::Server::Utils {

/// The process name of the panel's web service daemon.
inline std::string VLSRVD_NAME = "vlsrvd";

/// True when an ancestor of this process (through /proc) runs under
/// VLSRVD_NAME.  Unreadable entries end the walk: false.
bool is_subprocess_of_vlsrvd();

}  // namespace Velmor::Server::Utils

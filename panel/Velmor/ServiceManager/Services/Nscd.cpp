// Velmor::ServiceManager::Services::Nscd: the service "nscd" (the
// name-service cache daemon) as Debian installs it.  It has no
// configuration to reload.  It may remove its PID file before it has
// ended: its process is then found by its name.
#include "DebianDaemon.hpp"

namespace Velmor::ServiceManager::Services {

inline constexpr DaemonFacts NSCD{
    "Velmor::ServiceManager::Services::Nscd", "/run/nscd/nscd.pid", "root", "/nscd$", false, "/usr/sbin/nscd", {}, {},
    {"nscd"}};
using Nscd = DebianDaemon<NSCD>;

}  // namespace Velmor::ServiceManager::Services

VELMOR_SERVICE_CLASS(Velmor::ServiceManager::Services::Nscd)

// Velmor::ServiceManager::Services::Nscd: the service "nscd" (the name-service cache daemon; it has no configuration to reload) as Debian
// installs it.
#include "DebianDaemon.hpp"

namespace Velmor::ServiceManager::Services {

inline constexpr DaemonFacts NSCD{"Velmor::ServiceManager::Services::Nscd", "/run/nscd/nscd.pid", "root", "/nscd$", false, "/usr/sbin/nscd"};
using Nscd = DebianDaemon<NSCD>;

}  // namespace Velmor::ServiceManager::Services

VELMOR_SERVICE_CLASS(Velmor::ServiceManager::Services::Nscd)

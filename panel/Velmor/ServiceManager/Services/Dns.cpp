// Velmor::ServiceManager::Services::Dns: the service "dns" (the DNS
// server, bind9's named, the panel's second name for it) as Debian
// installs it.
#include "DebianDaemon.hpp"

namespace Velmor::ServiceManager::Services {

inline constexpr DaemonFacts DNS{"Velmor::ServiceManager::Services::Dns", "/run/named/named.pid", "bind", "/named$",
                                 true, "/usr/sbin/named"};
using Dns = DebianDaemon<DNS>;

}  // namespace Velmor::ServiceManager::Services

VELMOR_SERVICE_CLASS(Velmor::ServiceManager::Services::Dns)

// Velmor::ServiceManager::Services::Named: the service "named" (the DNS server) as Debian
// installs it.
#include "DebianDaemon.hpp"

namespace Velmor::ServiceManager::Services {

inline constexpr DaemonFacts NAMED{"Velmor::ServiceManager::Services::Named", "/run/named/named.pid", "bind", "/named$", true};
using Named = DebianDaemon<NAMED>;

}  // namespace Velmor::ServiceManager::Services

VELMOR_SERVICE_CLASS(Velmor::ServiceManager::Services::Named)

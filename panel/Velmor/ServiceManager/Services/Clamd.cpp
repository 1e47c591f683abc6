// Velmor::ServiceManager::Services::Clamd: the service "clamd" (the virus scanner daemon) as Debian
// installs it.
#include "DebianDaemon.hpp"

namespace Velmor::ServiceManager::Services {

inline constexpr DaemonFacts CLAMD{"Velmor::ServiceManager::Services::Clamd", "/run/clamav/clamd.pid", "clamav", "/clamd$", false, "/usr/sbin/clamd"};
using Clamd = DebianDaemon<CLAMD>;

}  // namespace Velmor::ServiceManager::Services

VELMOR_SERVICE_CLASS(Velmor::ServiceManager::Services::Clamd)

// Velmor::ServiceManager::Services::Exim: the service "exim" (the mail server) as Debian
// installs it.
#include "DebianDaemon.hpp"

namespace Velmor::ServiceManager::Services {

inline constexpr DaemonFacts EXIM{"Velmor::ServiceManager::Services::Exim", "/run/exim4/exim.pid", "Debian-exim", "/exim4$", true};
using Exim = DebianDaemon<EXIM>;

}  // namespace Velmor::ServiceManager::Services

VELMOR_SERVICE_CLASS(Velmor::ServiceManager::Services::Exim)

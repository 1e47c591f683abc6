// Velmor::ServiceManager::Services::Nginx: the service "nginx" (the web server) as Debian
// installs it.
#include "DebianDaemon.hpp"

namespace Velmor::ServiceManager::Services {

inline constexpr DaemonFacts NGINX{"Velmor::ServiceManager::Services::Nginx", "/run/nginx.pid", "root", "/nginx$", true};
using Nginx = DebianDaemon<NGINX>;

}  // namespace Velmor::ServiceManager::Services

VELMOR_SERVICE_CLASS(Velmor::ServiceManager::Services::Nginx)

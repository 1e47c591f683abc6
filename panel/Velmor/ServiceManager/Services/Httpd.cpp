// Velmor::ServiceManager::Services::Httpd: the service "httpd" (the web
// server, apache2) as Debian installs it.  A restart is graceful first:
// SIGUSR1 makes apache2 restart in place and rewrite its PID file.
#include "DebianDaemon.hpp"

namespace Velmor::ServiceManager::Services {

inline constexpr DaemonFacts HTTPD{"Velmor::ServiceManager::Services::Httpd", "/run/apache2/apache2.pid", "root", "/apache2$",
                                 true, "/usr/sbin/apache2", {80, 443}};
using Httpd = DebianDaemon<HTTPD, Hot>;

}  // namespace Velmor::ServiceManager::Services

VELMOR_SERVICE_CLASS(Velmor::ServiceManager::Services::Httpd)

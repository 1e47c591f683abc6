// Velmor::ServiceManager::Services::Ftpd: the service "ftpd" (the FTP server, proftpd) as Debian
// installs it.
#include "DebianDaemon.hpp"

namespace Velmor::ServiceManager::Services {

inline constexpr DaemonFacts FTPD{"Velmor::ServiceManager::Services::Ftpd", "/run/proftpd.pid", "proftpd", "/proftpd$", true, "/usr/sbin/proftpd"};
using Ftpd = DebianDaemon<FTPD>;

}  // namespace Velmor::ServiceManager::Services

VELMOR_SERVICE_CLASS(Velmor::ServiceManager::Services::Ftpd)

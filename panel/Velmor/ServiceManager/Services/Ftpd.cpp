// Velmor::ServiceManager::Services::Ftpd: the service "ftpd" (the FTP
// server, proftpd) as Debian installs it: one of the two servers the
// panel's FTP service is (the installed-state probe looks for them), and
// the one whose Debian package has both a unit and an init script.  Its
// master process runs with the proftpd account as its effective user
// (root stays its real one) and rereads its configuration on SIGHUP.
#include "DebianDaemon.hpp"

namespace Velmor::ServiceManager::Services {

inline constexpr DaemonFacts FTPD{"Velmor::ServiceManager::Services::Ftpd", "/run/proftpd.pid", "proftpd",
                                  "/proftpd$", true, "/usr/sbin/proftpd"};
using Ftpd = DebianDaemon<FTPD>;

}  // namespace Velmor::ServiceManager::Services

VELMOR_SERVICE_CLASS(Velmor::ServiceManager::Services::Ftpd)

// Velmor::ServiceManager::Services::Mysql: the service "mysql", the database
// server mariadb as Debian installs it.  It has no reload: its unit offers
// none, and the init script's is a privilege flush that the server does not
// log.
// Under systemd its socket mariadb.socket, which Debian installs disabled, goes
// down and up with the unit while the administrator uses it.
#include "DebianDaemon.hpp"

namespace Velmor::ServiceManager::Services {

inline constexpr DaemonFacts MYSQL{"Velmor::ServiceManager::Services::Mysql", "/run/mysqld/mysqld.pid", "mysql", "/(mariadbd|mysqld)$",
                                 false, "/usr/sbin/mariadbd", {3306}, {}, {}, "mariadb.socket"};
using Mysql = DebianDaemon<MYSQL>;

}  // namespace Velmor::ServiceManager::Services

VELMOR_SERVICE_CLASS(Velmor::ServiceManager::Services::Mysql)

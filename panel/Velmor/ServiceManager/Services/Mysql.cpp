// Velmor::ServiceManager::Services::Mysql: the service "mysql", the database
// server mariadb as Debian installs it.  It has no reload: its unit offers
// none, and the init script's is a privilege flush that the server does not
// log.
#include "DebianDaemon.hpp"

namespace Velmor::ServiceManager::Services {

inline constexpr DaemonFacts MYSQL{"Velmor::ServiceManager::Services::Mysql", "/run/mysqld/mysqld.pid", "mysql", "/(mariadbd|mysqld)$",
                                 false, "/usr/sbin/mariadbd", {3306}};
using Mysql = DebianDaemon<MYSQL>;

}  // namespace Velmor::ServiceManager::Services

VELMOR_SERVICE_CLASS(Velmor::ServiceManager::Services::Mysql)

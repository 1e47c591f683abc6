// Velmor::ServiceManager::Services::Syslogd: the service "syslogd", the system log
// daemon rsyslog as Debian installs it.
#include "Rsyslog.hpp"

namespace Velmor::ServiceManager::Services {

inline constexpr DaemonFacts SYSLOGD{"Velmor::ServiceManager::Services::Syslogd", "/run/rsyslogd.pid", "root", "/rsyslogd$", false,
                                 "/usr/sbin/rsyslogd"};
using Syslogd = Rsyslog<SYSLOGD>;

}  // namespace Velmor::ServiceManager::Services

VELMOR_SERVICE_CLASS(Velmor::ServiceManager::Services::Syslogd)

// Velmor::ServiceManager::Services::Rsyslogd: the service "rsyslogd", the system log
// daemon rsyslog as Debian installs it.
#include "Rsyslog.hpp"

namespace Velmor::ServiceManager::Services {

inline constexpr DaemonFacts RSYSLOGD{"Velmor::ServiceManager::Services::Rsyslogd", "/run/rsyslogd.pid", "root", "/rsyslogd$", false,
                                 "/usr/sbin/rsyslogd"};
using Rsyslogd = Rsyslog<RSYSLOGD>;

}  // namespace Velmor::ServiceManager::Services

VELMOR_SERVICE_CLASS(Velmor::ServiceManager::Services::Rsyslogd)

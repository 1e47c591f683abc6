// Velmor::ServiceManager::Services::Crond: the service "crond", the job
// scheduler cron as Debian installs it.  It has no reload: cron reads changed
// crontabs by itself (its init script's reload does nothing).
#include "DebianDaemon.hpp"

namespace Velmor::ServiceManager::Services {

inline constexpr DaemonFacts CROND{"Velmor::ServiceManager::Services::Crond", "/run/crond.pid", "root", "/cron$", false,
                                 "/usr/sbin/cron"};
using Crond = DebianDaemon<CROND>;

}  // namespace Velmor::ServiceManager::Services

VELMOR_SERVICE_CLASS(Velmor::ServiceManager::Services::Crond)

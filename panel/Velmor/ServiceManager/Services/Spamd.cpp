// Velmor::ServiceManager::Services::Spamd: the service "spamd" (the spam
// filter daemon) as Debian installs it.  It is a Perl program (its
// processes run perl) that removes its PID file as soon as it is asked to
// end, before it has ended: its processes are then found by their name.
#include "DebianDaemon.hpp"

namespace Velmor::ServiceManager::Services {

inline constexpr DaemonFacts SPAMD{"Velmor::ServiceManager::Services::Spamd",
                                   "/run/spamd.pid",
                                   "root",
                                   "/perl[0-9.]*$",
                                   true,
                                   "/usr/sbin/spamd",
                                   {783},
                                   {},
                                   {"spamd"}};
using Spamd = DebianDaemon<SPAMD>;

}  // namespace Velmor::ServiceManager::Services

VELMOR_SERVICE_CLASS(Velmor::ServiceManager::Services::Spamd)

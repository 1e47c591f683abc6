// Velmor::ServiceManager::Services::P0f: the service "p0f" (the passive
// network fingerprinter) as Debian installs it.  Debian ships neither a
// systemd unit nor an init script for it, so it is always run directly: a
// daemon on every interface that answers queries on its socket and logs
// to its own file.  It writes no PID file: its processes are found, and
// stopped, by their program.
#include "DebianDaemon.hpp"

namespace Velmor::ServiceManager::Services {

inline constexpr DaemonFacts P0F{"Velmor::ServiceManager::Services::P0f",
                                 nullptr,
                                 "root",
                                 "/p0f$",
                                 false,
                                 "/usr/sbin/p0f",
                                 {},
                                 {"-d", "-s", "/run/p0f.sock", "-o", "/var/log/p0f.log"},
                                 {"p0f"}};
using P0f = DebianDaemon<P0F>;

}  // namespace Velmor::ServiceManager::Services

VELMOR_SERVICE_CLASS(Velmor::ServiceManager::Services::P0f)

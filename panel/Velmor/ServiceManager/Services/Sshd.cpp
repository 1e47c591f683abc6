// Velmor::ServiceManager::Services::Sshd: the service "sshd", the secure shell
// server ssh as Debian installs it.  Its reload is SIGHUP, on which sshd runs
// itself again with the new configuration.
// Under systemd its socket ssh.socket, which Debian installs disabled, goes
// down and up with the unit while the administrator uses it.
#include "DebianDaemon.hpp"

namespace Velmor::ServiceManager::Services {

inline constexpr DaemonFacts SSHD{"Velmor::ServiceManager::Services::Sshd", "/run/sshd.pid", "root", "/sshd$", true,
                                "/usr/sbin/sshd", {22}, {}, {}, "ssh.socket"};
using Sshd = DebianDaemon<SSHD>;

}  // namespace Velmor::ServiceManager::Services

VELMOR_SERVICE_CLASS(Velmor::ServiceManager::Services::Sshd)

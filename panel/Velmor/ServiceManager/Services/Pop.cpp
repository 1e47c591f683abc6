// Velmor::ServiceManager::Services::Pop: the service "pop", the POP3 side of
// the mail server dovecot as Debian installs it (one daemon for imap, pop and
// lmtp).
// Under systemd its socket dovecot.socket, which Debian installs disabled, goes
// down and up with the unit while the administrator uses it.
#include "DebianDaemon.hpp"

namespace Velmor::ServiceManager::Services {

inline constexpr DaemonFacts POP{"Velmor::ServiceManager::Services::Pop", "/run/dovecot/master.pid", "root", "/dovecot$", true,
                               "/usr/sbin/dovecot", {110, 995}, {}, {}, "dovecot.socket"};
using Pop = DebianDaemon<POP>;

}  // namespace Velmor::ServiceManager::Services

VELMOR_SERVICE_CLASS(Velmor::ServiceManager::Services::Pop)

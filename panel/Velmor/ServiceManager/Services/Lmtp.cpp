// Velmor::ServiceManager::Services::Lmtp: the service "lmtp", the local mail
// delivery of the mail server dovecot as Debian installs it (one daemon for
// imap, pop and lmtp; it listens on a local socket only).
// Under systemd its socket dovecot.socket, which Debian installs disabled, goes
// down and up with the unit while the administrator uses it.
#include "DebianDaemon.hpp"

namespace Velmor::ServiceManager::Services {

inline constexpr DaemonFacts LMTP{"Velmor::ServiceManager::Services::Lmtp", "/run/dovecot/master.pid", "root", "/dovecot$",
                                true, "/usr/sbin/dovecot", {}, {}, {}, "dovecot.socket"};
using Lmtp = DebianDaemon<LMTP>;

}  // namespace Velmor::ServiceManager::Services

VELMOR_SERVICE_CLASS(Velmor::ServiceManager::Services::Lmtp)

// Velmor::ServiceManager::Services::Lmtp: the service "lmtp", the local mail
// delivery of the mail server dovecot as Debian installs it (one daemon for
// imap, pop and lmtp; it listens on a local socket only).
#include "DebianDaemon.hpp"

namespace Velmor::ServiceManager::Services {

inline constexpr DaemonFacts LMTP{"Velmor::ServiceManager::Services::Lmtp", "/run/dovecot/master.pid", "root", "/dovecot$",
                                true, "/usr/sbin/dovecot"};
using Lmtp = DebianDaemon<LMTP>;

}  // namespace Velmor::ServiceManager::Services

VELMOR_SERVICE_CLASS(Velmor::ServiceManager::Services::Lmtp)

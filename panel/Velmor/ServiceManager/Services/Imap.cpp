// Velmor::ServiceManager::Services::Imap: the service "imap", the IMAP side of
// the mail server dovecot as Debian installs it (one daemon for imap, pop and
// lmtp).
// Under systemd its socket dovecot.socket, which Debian installs disabled, goes
// down and up with the unit while the administrator uses it.
#include "DebianDaemon.hpp"

namespace Velmor::ServiceManager::Services {

inline constexpr DaemonFacts IMAP{"Velmor::ServiceManager::Services::Imap", "/run/dovecot/master.pid", "root", "/dovecot$",
                                true, "/usr/sbin/dovecot", {143, 993}, {}, {}, "dovecot.socket"};
using Imap = DebianDaemon<IMAP>;

}  // namespace Velmor::ServiceManager::Services

VELMOR_SERVICE_CLASS(Velmor::ServiceManager::Services::Imap)

// Velmor::ServiceManager::Services::Imap: the service "imap", the IMAP side of
// the mail server dovecot as Debian installs it (one daemon for imap, pop and
// lmtp).
#include "DebianDaemon.hpp"

namespace Velmor::ServiceManager::Services {

inline constexpr DaemonFacts IMAP{"Velmor::ServiceManager::Services::Imap", "/run/dovecot/master.pid", "root", "/dovecot$",
                                true, "/usr/sbin/dovecot", {143, 993}};
using Imap = DebianDaemon<IMAP>;

}  // namespace Velmor::ServiceManager::Services

VELMOR_SERVICE_CLASS(Velmor::ServiceManager::Services::Imap)

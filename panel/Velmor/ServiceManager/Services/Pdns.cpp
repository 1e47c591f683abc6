// Velmor::ServiceManager::Services::Pdns: the service "pdns" (the
// authoritative DNS server of the pdns-server package) as Debian installs
// it.  Debian ships a systemd unit for it but no init script: without
// systemd the server is run directly, as a daemon of the pdns account
// that writes its PID file into its runtime directory, which the start
// makes as the unit's RuntimeDirectory would.  Its unit writes no PID file.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "DebianDaemon.hpp"

namespace Velmor::ServiceManager::Services {

inline constexpr const char* PDNS_RUN_DIR = "/run/pdns";
inline constexpr DaemonFacts PDNS{"Velmor::ServiceManager::Services::Pdns",
                                  "/run/pdns/pdns.pid",
                                  "pdns",
                                  "/pdns_server$",
                                  false,
                                  "/usr/sbin/pdns_server",
                                  {},
                                  {"--daemon=yes", "--guardian=no", "--setuid=pdns", "--setgid=pdns"}};

class Pdns final : public DebianDaemon<PDNS> {
  public:
    using DebianDaemon<PDNS>::DebianDaemon;

    std::string _build_pidfile() override { return service_manager().service_via_systemd() ? "" : PDNS.pidfile; }
    std::optional<bool> start_check() override {
        if (!service_manager().service_via_systemd()) make_run_dir();
        return true;
    }

  private:
    static void make_run_dir() {
        // A failure here leaves it to the start to say what went wrong.
        if (::mkdir(PDNS_RUN_DIR, 0755) != 0 && errno != EEXIST) return;
        if (const struct passwd* pw = ::getpwnam(PDNS.owner)) {
            if (::chown(PDNS_RUN_DIR, pw->pw_uid, pw->pw_gid) != 0) return;
        }
    }
};

}  // namespace Velmor::ServiceManager::Services

VELMOR_SERVICE_CLASS(Velmor::ServiceManager::Services::Pdns)

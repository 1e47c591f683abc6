// Velmor::ServiceManager::Services::Clamd: the service "clamd" (the virus
// scanner daemon) as Debian installs it.  Under systemd its socket,
// clamav-daemon.socket, starts the unit on the first connection: a stop of
// the unit alone would be undone by the next scan, so the socket is stopped
// with it (and a start starts both).  Its unit runs it in the foreground
// without a PID file (systemd names its main process); the init script
// has it write one.  Its init script offers no reload
// (only a reload of the signatures): there is no reload to offer.
#include <memory>

#include "DebianDaemon.hpp"
#include "Velmor/ServiceManager/Manager/Systemd.hpp"

namespace Velmor::ServiceManager::Services {

inline constexpr const char* CLAMD_SOCKET = "clamav-daemon.socket";
inline constexpr DaemonFacts CLAMD{"Velmor::ServiceManager::Services::Clamd", "/run/clamav/clamd.pid", "clamav",
                                   "/clamd$", false, "/usr/sbin/clamd"};

class Clamd final : public DebianDaemon<CLAMD> {
  public:
    using DebianDaemon<CLAMD>::DebianDaemon;

    std::unique_ptr<Manager::Backend> _build_service_manager() override {
        auto backend = DebianDaemon::_build_service_manager();
        if (auto* systemd = dynamic_cast<Manager::Systemd*>(backend.get())) systemd->stop_with({CLAMD_SOCKET});
        return backend;
    }
    std::string _build_pidfile() override { return service_manager().service_via_systemd() ? "" : CLAMD.pidfile; }
};

}  // namespace Velmor::ServiceManager::Services

VELMOR_SERVICE_CLASS(Velmor::ServiceManager::Services::Clamd)

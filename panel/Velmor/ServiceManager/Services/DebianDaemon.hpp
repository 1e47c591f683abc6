// Velmor::ServiceManager::Services::DebianDaemon: what the classes of the
// Debian daemons (Nginx, Memcached, Exim, Named) share: a service run
// through its init script (or its systemd unit) whose main process is named
// by a PID file, runs a known executable and belongs to a known account.
// Each class gives these facts as template arguments.
#pragma once

#include <string>

#include "Velmor/ServiceManager.hpp"

namespace Velmor::ServiceManager::Services {

struct DaemonFacts {
    const char* class_name;
    const char* pidfile;
    const char* owner;
    /// Pattern the executable of the PID file's process must match.
    const char* exe;
    bool reload;
};

template <const DaemonFacts& F>
class DebianDaemon final : public Base {
  public:
    static constexpr const char* CLASS_NAME = F.class_name;

    explicit DebianDaemon(const Options& args) : Base(args) {}

    std::string class_name() const override { return CLASS_NAME; }
    /// Under systemd the unit's own PID file, when it names one, is the
    /// file that gets written (memcached's unit writes another than its
    /// init script); else the init script's.
    std::string _build_pidfile() override {
        if (const auto* props = service_manager().service_via_systemd()) {
            if (auto it = props->find("PIDFile"); it != props->end() && !it->second.empty()) return it->second;
        }
        return F.pidfile;
    }
    std::string _build_pid_exe() override { return F.exe; }
    bool _build_support_reload() override { return F.reload; }
    void BUILD() override {
        processowner(F.owner);
        Base::BUILD();
    }
};

}  // namespace Velmor::ServiceManager::Services

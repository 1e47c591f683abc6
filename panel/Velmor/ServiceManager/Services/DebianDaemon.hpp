// Velmor::ServiceManager::Services::DebianDaemon: what the classes of the
// Debian daemons (Nginx, Memcached, Exim, Named, Httpd, Mysql ...) share: a
// service run through its init script (or its systemd unit) whose main
// process is named by a PID file, runs a known executable and belongs to a
// known account.  Each class gives these facts as template arguments, and
// the class it derives from (Hot for a daemon that restarts itself in place
// on SIGUSR1 and rewrites its PID file).
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Velmor/ServiceManager.hpp"
#include "Velmor/ServiceManager/Hot.hpp"
#include "Velmor/ServiceManager/Manager/Systemd.hpp"

namespace Velmor::ServiceManager::Services {

struct DaemonFacts {
    const char* class_name;
    const char* pidfile;
    const char* owner;
    /// Pattern the executable of the PID file's process must match.
    const char* exe;
    bool reload;
    /// The main executable; nullptr keeps the known-binaries table's.
    const char* binary = nullptr;
    /// The ports it listens on (0: no port), cleared before a retried start.
    std::array<int, 4> ports{};
    /// The program's arguments when it is run without an init script (a
    /// null ends the list).
    std::array<const char*, 8> startup_args{};
    /// Command-line patterns of its processes, for a stop that finds no
    /// process by the PID file (a null ends the list).
    std::array<const char*, 2> doomed{};
    /// A systemd socket that starts the daemon when the administrator uses
    /// it (Debian installs it disabled): stopped and started with the unit
    /// while in use.
    const char* socket = nullptr;
};

template <const DaemonFacts& F, typename Parent = Base>
class DebianDaemon : public Parent {
  public:
    static constexpr const char* CLASS_NAME = F.class_name;

    explicit DebianDaemon(const Options& args) : Parent(args) {}

    std::string class_name() const override { return CLASS_NAME; }
    /// Under systemd the unit's own PID file, when it names one, is the
    /// file that gets written (memcached's unit writes another than its
    /// init script); else the init script's.
    std::string _build_pidfile() override {
        if (const auto* props = this->service_manager().service_via_systemd()) {
            if (auto it = props->find("PIDFile"); it != props->end() && !it->second.empty()) return it->second;
        }
        return F.pidfile ? F.pidfile : "";
    }
    std::string _build_pid_exe() override { return F.exe; }
    bool _build_support_reload() override { return F.reload; }
    std::string _build_service_binary() override {
        return F.binary ? std::string(F.binary) : Parent::_build_service_binary();
    }
    std::vector<int> _build_ports() override {
        std::vector<int> list;
        for (int port : F.ports) {
            if (port != 0) list.push_back(port);
        }
        return list;
    }
    std::vector<std::string> _build_startup_args() override { return texts(F.startup_args); }
    std::vector<std::string> _build_doomed_rules() override { return texts(F.doomed); }
    std::unique_ptr<Manager::Backend> _build_service_manager() override {
        auto backend = Parent::_build_service_manager();
        if (F.socket) {
            if (auto* systemd = dynamic_cast<Manager::Systemd*>(backend.get())) systemd->stop_with_when_used({F.socket});
        }
        return backend;
    }
    void BUILD() override {
        this->processowner(F.owner);
        Parent::BUILD();
    }

  private:
    template <std::size_t N>
    static std::vector<std::string> texts(const std::array<const char*, N>& list) {
        std::vector<std::string> out;
        for (const char* t : list) {
            if (!t) break;
            out.emplace_back(t);
        }
        return out;
    }
};

}  // namespace Velmor::ServiceManager::Services

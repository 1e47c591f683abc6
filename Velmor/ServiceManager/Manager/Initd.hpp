// Velmor::ServiceManager::Manager::Initd: the back-end of a service without
// a systemd unit, and of every service when systemd itself runs the
// command.  The panel's own daemons run from their binaries with their
// argument lists, other services through their init scripts; a stop also
// signals the process of the PID file, kills the doomed processes and
// clears the ports.
//
// Every program runs through Velmor::Rekindle::logged_startup in its waiting
// mode: its output lands in the service's start-up log (emptied by start,
// restart and reload, appended to by stop) and its exit status decides.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Velmor/ServiceManager/Manager/Backend.hpp"

namespace Velmor::ServiceManager::Manager {

class Initd final : public Backend {
  public:
    /// Verbs given to init scripts.
    static constexpr const char* START_VERB = "start";
    static constexpr const char* STOP_VERB = "stop";
    static constexpr const char* RESTART_VERB = "restart";
    static constexpr const char* RELOAD_VERB = "reload";
    /// Seconds a stop waits for the process of the PID file to go.
    inline static double PIDFILE_STOP_WAIT = 30;
    inline static double PIDFILE_STOP_POLL = 0.2;

    struct Options {
        std::string service{};
        /// Set: the init script to use (an empty text: none).
        std::optional<std::string> init_script{};
        std::optional<bool> wipe_startup_log{};
        std::optional<bool> this_process_was_executed_by_systemd{};
    };
    explicit Initd(Options opts);

    std::string class_name() const override { return "Velmor::ServiceManager::Manager::Initd"; }
    bool can(std::string_view name) const override;

    /// The init script (looked up once through getinitfile); "" when none.
    const std::string& init_script();
    void init_script(std::string path) { init_script_ = std::move(path); }
    bool wipe_startup_log() const { return wipe_startup_log_; }
    /// The wait status of the last program run; none before any run.
    const std::optional<int>& ec() const { return ec_; }

    /// True when the program ran and exited 0; a failure is logged with
    /// the decoded reason.
    bool start(Base& service) override;
    /// Always 1: the caller checks afterwards whether the service is down.
    /// Throws PlainError for an unreadable PID file or executable link.
    Value stop(Base& service) override;
    std::optional<bool> restart(Base& service) override;
    /// True when the reload exited 0, and when there is no init script.
    std::optional<Value> reload(Base& service) override;

    /// The process of the PID file when it is the service's (see
    /// look_at_pidfile in the source).
    std::optional<Pinned> main_process(Base& service) override;

  private:
    struct PidFileLook {
        enum Kind { NONE, STALE, FOREIGN, OURS } kind = NONE;
        std::optional<Pinned> process;  // set for OURS
    };
    PidFileLook look_at_pidfile(Base& service, bool strict);
    bool run(Base& service, const std::vector<std::string>& command, bool wipe, bool replace_under_systemd);
    bool stop_by_pidfile(Base& service);

    std::optional<std::string> init_script_;
    bool wipe_startup_log_ = true;
    std::optional<int> ec_;
};

}  // namespace Velmor::ServiceManager::Manager

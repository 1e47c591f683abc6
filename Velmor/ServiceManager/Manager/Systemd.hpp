// Velmor::ServiceManager::Manager::Systemd: the back-end of a service that
// has a systemd unit.  It holds the unit's name and the property map taken
// when it was built; every action runs the systemd control program
// (gl_systemctl_binary, the one path of Velmor::Rekindle::Systemd) through
// the run object, with the query environment and "--" before the unit,
// and logs through the service object.
//
// is_active compares systemd's live answer with the state the back-end
// expects and re-checks a disagreement (up to twice, a second apart), so
// that a unit caught in a passing state is not misreported.  The state it
// expects is the one of the property map, until the back-end's own start or
// stop succeeds: from then on, the state that action produced (otherwise
// every status check after the command's own start would pay the two
// seconds of re-checks).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Velmor/ServiceManager/Manager/Backend.hpp"

namespace Velmor::ServiceManager::Manager {

class Systemd final : public Backend {
  public:
    struct Options {
        std::string service{};
        Rekindle::Systemd::PropertyMap service_via_systemd{};
        std::optional<bool> this_process_was_executed_by_systemd{};
    };
    /// Throws PlainError when `service` is empty or when the parent process
    /// is PID 1 (the command started by systemd uses the init-script back-end).
    explicit Systemd(Options opts);

    /// The type of stop's unit when none is given.
    static constexpr std::string_view DEFAULT_UNIT_TYPE = "service";
    /// Units of this type have no process to look at: their status comes
    /// from the service check alone.
    static constexpr std::string_view PIDLESS_TYPE = "oneshot";
    /// The check method named in status texts whose PID systemd gave.
    static constexpr std::string_view CHECK_METHOD = "systemd";
    /// Seconds between two re-checks of is_active (a test shortens it).
    inline static double RECHECK_DELAY = 1;

    std::string class_name() const override { return "Velmor::ServiceManager::Manager::Systemd"; }
    bool can(std::string_view name) const override;

    /// True when systemctl started the unit; a failure is logged (info)
    /// with the explanation and the program's output.  Nothing is started
    /// while the unit's last main process outlives its stop (_survivor).
    bool start(Base& service) override;
    /// True when systemctl stopped the unit (debug log either way).
    Value stop(Base& service) override;
    Value stop(Base& service, std::string_view unit_type);
    /// Units stopped together with the service's own, in the same
    /// control-program run and named before it: the sockets that would
    /// start it again at once.  A start of the service starts them first.
    void stop_with(std::vector<std::string> units) { stop_with_ = std::move(units); }
    const std::vector<std::string>& stop_with() const { return stop_with_; }
    /// Sockets that start the service when the administrator uses them: a
    /// stop takes down those that are active, a start brings up those that
    /// are enabled and those this back-end stopped (a restart keeps them).
    void stop_with_when_used(std::vector<std::string> units) { when_used_ = std::move(units); }
    std::optional<Value> reload(Base& service) override;
    /// Before the first retry of a start: ends the service's doomed
    /// processes.
    void restart_attempt(Base& service, int attempt) override;
    /// The status text; empty when the unit is not active.
    std::optional<std::string> status_helper(Base& service) override;
    /// The unit's state and systemd's reason for it (its Result), read now.
    std::optional<std::string> failure_status(Base& service) override;
    const Rekindle::Systemd::PropertyMap* service_via_systemd() const override { return &props_; }
    /// systemd's word when it reports the unit as failed (its Result).
    std::optional<std::string> start_failure(Base& service) override;
    /// The unit's main process as systemd names it now.
    std::optional<Pinned> main_process(Base& service) override;

    /// True when systemd reports the unit active (see the top comment).
    bool is_active(Base& service);
    /// The unit's last main process when the unit is inactive or failed
    /// and that process still runs in the unit's control group.
    std::optional<Pinned> _survivor();
    /// One is-active query: true when it exits 0.
    bool _systemctl_is_active(const std::string& unit);

  private:
    std::string unit() const;
    /// stop_with() and the sockets in use that go with a stop (true) or a
    /// start (false).
    std::vector<std::string> companions(bool stopping);

    Rekindle::Systemd::PropertyMap props_;
    std::string expected_state_;
    std::vector<std::string> stop_with_;
    std::vector<std::string> when_used_;
    std::vector<std::string> stopped_sockets_;
};

}  // namespace Velmor::ServiceManager::Manager

/*
 * Drives one systemd unit by running the control program and judging each run by its wait status.
 * The property map given to the constructor is kept as a snapshot, while starts, stops and
 * activity checks ask systemd afresh. Two pieces of state link the calls: the expected state,
 * which a successful start or stop sets and is_active compares with what it sees, and the list of
 * sockets a stop took down, which a later start brings back. A start first looks for a process
 * left over from the last run and refuses to run beside it.
 */
#include "Velmor/ServiceManager/Manager/Systemd.hpp"

#include <unistd.h>

#include <algorithm>

#include <fmt/format.h>

#include "Velmor/Quill/IO/Callback/Write.hpp"
#include "Velmor/Rekindle.hpp"
#include "Velmor/SafeRun/Object.hpp"
#include "Velmor/ServiceManager/Base.hpp"
#include "Velmor/TimeHiRes.hpp"
#include "Velmor/detail/Io.hpp"
#include "Velmor/detail/Number.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/detail/Text.hpp"

namespace Velmor::ServiceManager::Manager {

namespace SD = Rekindle::Systemd;

namespace {

// One control-program run, waited for; `output` (when given) receives its
// standard output and error in the order written.  `more` are further units
// (sockets) acted on first: a socket started after its service finds the
// service's ports taken, and one stopped after it could start it again.
SafeRun::Object run_systemctl(std::initializer_list<std::string_view> args, std::string_view unit,
                              std::string* output = nullptr, const std::vector<std::string>& more = {}) {
    std::vector<std::string> cmd = SD::command(args, {});
    cmd.insert(cmd.end(), more.begin(), more.end());
    cmd.emplace_back(unit);
    SD::QueryEnvironment env;
    SafeRun::Object::Options o{.program = cmd.front(), .args = {cmd.begin() + 1, cmd.end()}, .keep_env = true};
    // The options take a bare pointer to the sink, so it is declared outside the if block: it has
    // to live until the run is over. One sink serves both streams, which keeps their text in
    // order.
    std::optional<Quill::IO::Callback::Write> sink;
    if (output) {
        sink.emplace([output](std::string_view text) { output->append(text); });
        o.stdout = &*sink;
        o.stderr = &*sink;
    }
    return SafeRun::Object(std::move(o));
}

// Success is a wait status of 0: a control program killed by a signal has
// an exit code of 0 as well, and did nothing reliably.
bool succeeded(const SafeRun::Object& run) { return run.CHILD_ERROR() == 0; }

// A start whose unit condition is not met is no failure to systemd: its job
// succeeds and the unit stays inactive, for good.
bool condition_not_met(const std::string& unit) {
    std::string output;
    // A query that fails counts as "condition met", so callers blame a condition only when systemd
    // itself answered "no".
    if (!succeeded(run_systemctl({"show", "--property", "ConditionResult"}, unit, &output))) return false;
    const SD::PropertyMap props = SD::parse_properties(output);
    const auto it = props.find("ConditionResult");
    return it != props.end() && it->second == "no";
}

// For log texts only: a run ended by a signal is named by that signal, and "none" stands for a run
// with neither a signal nor an exit code.
std::string exit_code_text(const SafeRun::Object& run) {
    if (run.signal_code().value_or(0) != 0) return "SIG" + run.signal_name();
    return run.error_code() ? std::to_string(*run.error_code()) : std::string("none");
}

}  // namespace

Systemd::Systemd(Options opts)
    : Backend(std::move(opts.service), opts.this_process_was_executed_by_systemd.value_or(false)),
      props_(std::move(opts.service_via_systemd)) {
    if (service().empty()) throw PlainError("The systemd back-end needs a service.");
    if (::getppid() == 1) {
        throw PlainError("The systemd back-end of “" + service() + "” cannot serve a command that systemd started.");
    }
    auto state = props_.find("ActiveState");
    // Without an ActiveState the expectation is "unknown", which is_active treats like any state
    // other than active: a unit then found active is looked at again before it is believed.
    expected_state_ = state == props_.end() ? std::string("unknown") : state->second;
}

bool Systemd::can(std::string_view name) const {
    return name == "reload" || name == "restart_attempt" || name == "status_helper" ||
           name == "service_via_systemd" || name == "failure_status";
}

std::string Systemd::unit() const { return SD::unit_name(service()); }

// The units to name beside the service. Those in stop_with_ go along in both directions; a socket
// in when_used_ goes along with a stop if it is active now, and with a start if this object
// stopped it earlier or it is enabled. So a socket that was running but not enabled comes back
// after a stop and start through the same object, while one neither enabled nor stopped here stays
// down.
std::vector<std::string> Systemd::companions(bool stopping) {
    std::vector<std::string> units = stop_with_;
    for (const auto& socket : when_used_) {
        const bool used =
            stopping ? succeeded(run_systemctl({"is-active", "--quiet"}, socket))
                     : std::find(stopped_sockets_.begin(), stopped_sockets_.end(), socket) != stopped_sockets_.end() ||
                           succeeded(run_systemctl({"is-enabled", "--quiet"}, socket));
        if (used) units.push_back(socket);
    }
    return units;
}

// Finds a main process that outlived its unit. It answers only if the unit is inactive or failed,
// the recorded PID still runs, and that process is still in the unit's control group; a failed
// query or a missing value gives none, and the start goes ahead.
std::optional<Pinned> Systemd::_survivor() {
    std::string output;
    const SafeRun::Object run = run_systemctl(
        {"show", "--property", "ActiveState", "--property", "ExecMainPID", "--property", "ControlGroup"}, unit(), &output);
    if (!succeeded(run)) return std::nullopt;
    const SD::PropertyMap props = SD::parse_properties(output);
    const auto value = [&props](const char* name) {
        const auto it = props.find(name);
        return it == props.end() ? std::string() : it->second;
    };
    // While the unit runs, its main process is systemd's to hold.
    const std::string state = value("ActiveState");
    const std::string group = value("ControlGroup");
    if ((state != "inactive" && state != "failed") || group.empty()) return std::nullopt;
    const auto pid = detail::parse_pid(value("ExecMainPID"));
    if (!pid) return std::nullopt;
    Pinned process(*pid);
    if (!process.found()) return std::nullopt;
    // Still in the unit's control group ("ID:controllers:path" lines): the
    // unit's own process, not one that took the PID over since.
    const auto groups = detail::read_small_file(fmt::format("/proc/{}/cgroup", *pid), 8192);
    if (!groups || !process.running()) return std::nullopt;
    for (const std::string& line : detail::split_lines(*groups)) {
        const auto first = line.find(':');
        const auto second = first == std::string::npos ? first : line.find(':', first + 1);
        // The path must match to the end of the line. In "0::/system.slice/x.service" the colons
        // are at 1 and 2, so the comparison starts at 3 with "/system.slice/x.service"; a process
        // in a subgroup below that path does not match.
        if (second != std::string::npos && line.compare(second + 1, std::string::npos, group) == 0) return process;
    }
    return std::nullopt;
}

bool Systemd::start(Base& obj) {
    std::string output;
    const std::string u = unit();
    // A stop that did not take (KillMode=none, a main process that ignored
    // it) leaves the unit inactive and its process running: a start would
    // run a second copy beside it.
    if (const auto old = _survivor()) {
        obj.info({fmt::format("The last main process {} of {} still runs although the unit stopped: it is not "
                              "started again beside it.",
                              old->pid(), u)});
        return false;
    }
    const SafeRun::Object run = run_systemctl({"start", "--no-ask-password"}, u, &output, companions(false));
    const bool ok = succeeded(run);
    if (!ok) {
        obj.info({fmt::format("systemd failed to start {}: {}", u, run.autopsy().value_or("it could not be run")),
                  output});
    } else {
        expected_state_ = std::string(SD::ACTIVE);
        if (obj.is_debug_enabled()) obj.info({fmt::format("systemd started {}.", u)});
    }
    return ok;
}

// Tells a start that has failed from one still under way. An inactive unit is a failure only when
// its condition was not met, and a failed one gives systemd's Result; other states, such as
// activating, give none, so a caller can go on waiting.
std::optional<std::string> Systemd::start_failure(Base&) {
    const SD::PropertyMap props = SD::get_service_info_via_systemd(service());
    const auto state = props.find("ActiveState");
    if (state != props.end() && state->second == "inactive") {
        if (!condition_not_met(unit())) return std::nullopt;
        return fmt::format("systemd did not start {}: a condition of the unit is not met.", unit());
    }
    if (state == props.end() || state->second != "failed") return std::nullopt;
    const auto result = props.find("Result");
    return fmt::format("systemd reports {} as failed ({}).", unit(),
                       result == props.end() || result->second.empty() ? "no result given" : result->second);
}

Value Systemd::stop(Base& obj) { return stop(obj, DEFAULT_UNIT_TYPE); }

Value Systemd::stop(Base& obj, std::string_view type) {
    const std::string u = type == DEFAULT_UNIT_TYPE ? unit() : service() + "." + std::string(type);
    // Asked before the stop, because afterwards the sockets would no longer be active and could
    // not be told from unused ones. A stop of another unit type takes no companions with it.
    const std::vector<std::string> more = type == DEFAULT_UNIT_TYPE ? companions(true) : std::vector<std::string>{};
    const std::string with = more.empty() ? std::string() : fmt::format(" with {}", fmt::join(more, ", "));
    // Said at verbose level 1: the stop takes down more than the service.
    if (!more.empty() && obj.verbose() == 1) {
        obj.output_partial(fmt::format(" (and {}, which would start it again) ", fmt::join(more, ", ")));
    }
    const SafeRun::Object run = run_systemctl({"stop"}, u, nullptr, more);
    const bool ok = succeeded(run);
    if (!ok) {
        obj.debug({fmt::format("systemd failed to stop {}{} (type {}): exit code {}.", u, with, type,
                               exit_code_text(run))});
    } else {
        expected_state_ = "inactive";
        // Remembered only after a successful stop, and only for the sockets that were part of it;
        // companions(false) reads this list at the next start.
        for (const auto& socket : when_used_) {
            if (std::find(more.begin(), more.end(), socket) != more.end()) stopped_sockets_.push_back(socket);
        }
        obj.debug({fmt::format("systemd stopped {}{} (type {}).", u, with, type)});
    }
    return Value(ok ? 1 : 0);
}

std::optional<Value> Systemd::reload(Base& obj) {
    const std::string u = unit();
    const SafeRun::Object run = run_systemctl({"reload"}, u);
    const bool ok = succeeded(run);
    if (!ok) {
        obj.debug({fmt::format("systemd failed to reload {}: exit code {}.", u, exit_code_text(run))});
    } else {
        obj.debug({fmt::format("systemd reloaded {}.", u)});
    }
    return Value(ok ? 1 : 0);
}

void Systemd::restart_attempt(Base& obj, int attempt) {
    // The leftovers are killed once, at the first attempt; later attempts leave the processes
    // alone.
    if (attempt != 1) return;
    const auto& rules = obj.doomed_rules();
    if (rules.empty()) return;
    obj.debug({fmt::format("Ending the leftover processes of {} before the next start.", obj.service())});
    (void)Rekindle::doomedprocess(rules, obj.verbose() != 0);
}

std::optional<std::string> Systemd::status_helper(Base& obj) {
    const std::string pidfile = obj.pidfile();
    auto type = props_.find("Type");
    // The type comes from the snapshot taken at construction. A unit of this type is checked by
    // service name, PID file and owner, without asking systemd whether it is active.
    if (type != props_.end() && type->second == PIDLESS_TYPE) {
        return Rekindle::check_service({.service = obj.service_name(), .pidfile = pidfile, .user = obj.processowner()});
    }
    if (!is_active(obj)) return std::string();
    // The PIDs below are systemd's own, of the unit's control group: they
    // are the service's whoever owns them (a daemon that drops to its own
    // user, memcache or Debian-exim), so no owner is asked of them.
    if (obj.has_single_pid()) {
        // When systemd knows no main PID, control falls through to the loop below, which checks
        // each PID systemd lists for the service.
        if (auto pid = SD::get_pid_via_systemd(service())) {
            return Rekindle::check_service(
                {.service = obj.service_name(), .pid = *pid, .check_method = std::string(CHECK_METHOD)});
        }
    }
    std::string result;
    for (pid_t pid : SD::get_pids_via_systemd(service())) {
        std::string text =
            Rekindle::check_service({.service = obj.service_name(), .pid = pid, .check_method = std::string(CHECK_METHOD)});
        // PIDs with an empty report are skipped and each other report ends in one line end, so
        // three PIDs of which the second reports nothing give two lines. An empty result means no
        // PID passed the check.
        if (text.empty()) continue;
        if (text.back() != '\n') text += '\n';
        result += text;
    }
    return result;
}

// Asks systemd for the PID at each call, since the snapshot may predate a restart. A PID whose
// process has already ended gives none.
std::optional<Pinned> Systemd::main_process(Base&) {
    std::optional<pid_t> pid;
    try {
        pid = SD::get_pid_via_systemd(service());
    } catch (const std::exception&) {
        return std::nullopt;  // not a systemd host after all: nothing seen
    }
    if (!pid) return std::nullopt;
    Pinned process(*pid);
    if (!process.found()) return std::nullopt;
    return process;
}

std::optional<std::string> Systemd::failure_status(Base&) {
    const std::string u = unit();
    const SD::PropertyMap props = SD::get_service_info_via_systemd(u);
    const auto value = [&props](const char* name) {
        const auto it = props.find(name);
        return it == props.end() || it->second.empty() ? std::string("unknown") : it->second;
    };
    // The condition is queried only for an inactive unit; otherwise Result is the reason. A unit
    // x.service that failed with Result exit-code reads "systemd did not start x.service: the unit
    // is failed (failed); systemd's reason: exit-code."
    const std::string reason = value("ActiveState") == "inactive" && condition_not_met(u)
                                   ? std::string("a condition of the unit is not met")
                                   : "systemd's reason: " + value("Result");
    return fmt::format("systemd did not start {}: the unit is {} ({}); {}.\n", u, value("ActiveState"),
                       value("SubState"), reason);
}

bool Systemd::_systemctl_is_active(const std::string& u) {
    return succeeded(run_systemctl({"is-active", "--quiet"}, u));
}

// Believes at once an answer that agrees with the expected state, and looks again at one that does
// not. With active expected and the looks giving no, yes, yes, the result is true; with inactive
// expected and yes, yes, no, it is false. The first "no" on a second look ends the loop. The
// expected state is not changed here, so a lasting mismatch costs the delay at each call.
bool Systemd::is_active(Base& obj) {
    const std::string u = unit();
    const bool was_active = expected_state_ == SD::ACTIVE;
    bool active = _systemctl_is_active(u);
    if (was_active != active) {
        for (int recheck = 0; recheck < 2; ++recheck) {
            TimeHiRes::sleep(RECHECK_DELAY);
            active = _systemctl_is_active(u);
            if (!active) {
                obj.debug({fmt::format("{} is not active on a second look.", u)});
                break;
            }
        }
    }
    obj.debug({fmt::format("{} is {}.", u, active ? "active" : "not active")});
    return active;
}

}  // namespace Velmor::ServiceManager::Manager

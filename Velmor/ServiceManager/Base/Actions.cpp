// The actions of Velmor::ServiceManager::Base: argument dispatch, status and
// check, restart and start, stop and reload.
//
// Nesting: restart() marks the object for its duration (restart_depth_), so
// the stop, start and status it calls know they run inside it and leave the
// messages, the sanity check and the orphan clean-up to it.
#include "Velmor/ServiceManager/Base.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>

#include "Velmor/Config/Install.hpp"
#include "Velmor/Debug.hpp"
#include "Velmor/Exception.hpp"
#include "Velmor/IONice.hpp"
#include "Velmor/Local.hpp"
#include "Velmor/Logger.hpp"
#include "Velmor/Output.hpp"
#include "Velmor/Pkgr.hpp"
#include "Velmor/Rekindle.hpp"
#include "Velmor/Rlimit/Unset.hpp"  // panel
#include "Velmor/Server/Type/Profile/Roles.hpp"
#include "Velmor/Vigild/Tiny.hpp"
#include "Velmor/detail/Number.hpp"
#include "Velmor/detail/Runtime.hpp"

namespace Velmor::ServiceManager {

namespace {

// The disable marker of a service: its existence explains a disabled answer.
std::string disable_marker(const std::string& service) {
    return fmt::format("{}/{}disable", Config::Install::ETC_DIR, service);
}

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool truthy(const std::string& text) { return is_true(Value(text)); }

class RestartScope {
  public:
    explicit RestartScope(int& depth) : depth_(depth) { ++depth_; }
    ~RestartScope() { --depth_; }
    RestartScope(const RestartScope&) = delete;
    RestartScope& operator=(const RestartScope&) = delete;

  private:
    int& depth_;
};

}  // namespace

// ---- dispatch -------------------------------------------------------------

void Base::run_from_argv(const std::vector<std::string>& words) {
    Rekindle::ParseResult parsed;
    {
        Local args(Rekindle::ARGV, words);
        parsed = Rekindle::parseargv();
        for (const auto& w : words) {
            if (w == NO_GRACEFUL_WORD) parsed.graceful = 0;
            if (w == FORCE_WORDS[0] || w == FORCE_WORDS[1]) call_with_force(true);
        }
        output_obj = Rekindle::get_formatted_output_object(words);
    }
    verbose(parsed.verbose);
    // The command line counts attempts from 1, the object from 0.  A value
    // that is not all digits is ignored, and so is 0 (there is no attempt
    // before the first); digits beyond an int are an error.
    if (parsed.restart_attempts && detail::is_decimal_digits(*parsed.restart_attempts)) {
        const auto n = detail::parse_integer_or_throw(*parsed.restart_attempts, "--restart-attempt", 0,
                                                      std::numeric_limits<int>::max());
        if (n >= 1) current_restart_attempt(static_cast<int>(n - 1));
    }
    Object params = _exception_params();

    if (!parsed.check && !parsed.status) {
        if (parsed.mode == Rekindle::STOP) {
            service_argv_action(std::string(STOP_LABEL));
            // A stop that left the service running is a failure, not
            // "stopped successfully".
            if (!is_true(stop())) _generate_stop_exception(params);
        } else if (parsed.mode == Rekindle::RESTART) {
            service_argv_action("RESTART");
            std::optional<bool> graceful;
            if (parsed.graceful) graceful = *parsed.graceful != 0;
            if (!is_true(restart(graceful))) _generate_restart_exception(params);
        } else if (parsed.mode == Rekindle::RELOAD && support_reload()) {
            service_argv_action("RELOAD");
            if (!is_true(reload())) _generate_reload_exception(params);
            // A stopped service was not reloaded: say nothing of a reload.
            if (reload_found_down_) service_argv_action(std::string(NOT_RELOADED_LABEL));
        } else if (parsed.mode == Rekindle::RELOAD && verbose() == 1) {
            output(fmt::format("The service “{}” has no reload; nothing was done.", service()));
        }
        return;
    }
    if (parsed.check) {
        service_argv_action("CHECK");
        auto [ok, message] = check_with_message();
        if (!is_true(ok)) return;
        if (truthy(message) && message.back() == '\n') message.pop_back();
        std::string line = truthy(message)
                               ? fmt::format("The service “{}” passed its check: {}\n", service(), message)
                               : fmt::format("The service “{}” passed its check.\n", service());
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
        return;
    }
    service_argv_action("STATUS");
    std::string text = status();
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

// ---- status and check -------------------------------------------------------

Base::CheckResult Base::check_with_message() {
    Local last(_last_status, std::string());
    CheckResult r;
    r.result = check();
    r.message = truthy(_last_status) ? _last_status : get_status_string();
    return r;
}

Value Base::check() {
    std::string text = status();
    check_sanity();
    Manager::Backend& backend = service_manager();
    if (!backend.can("check")) return Value(1);
    debug({fmt::format("Asking the back-end to check “{}”.", service())});
    return backend.check(*this, text).value_or(Value());
}

void Base::_verify_role() {
    if (_verify_role_) return;
    if (_service_is_role_aware_and_disabled() == 1) throw _no_roles_exception();
    _verify_role_ = true;
}

int Base::_service_is_role_aware_and_disabled() {
    return Server::Type::Profile::Roles::is_service_allowed(service()) ? 0 : 1;
}

std::string Base::get_status_string() {
    if (!can_check_service_status()) return fmt::format("{} is running (its status cannot be checked).", service_name());
    Manager::Backend& backend = service_manager();
    if (backend.can("status_helper")) return backend.status_helper(*this).value_or("");
    return Rekindle::check_service({.service = service_name(),
                                    .pidfile = pidfile(),
                                    .user = processowner(),
                                    .ignore_systemd = Rekindle::has_process_arg(IGNORE_SYSTEMD_WORD),
                                    .command_line_regex = command_line_regex()});
}

std::string Base::status() {
    const bool nested = _called_from_restart();
    std::string text = get_status_string();
    service_status(text);
    _last_status = text;
    if (truthy(text)) return text;
    // Outside a restart a down service that is also unsound reports why.
    if (!nested) check_sanity();
    _generate_is_down_exception(_exception_params());
}

int Base::check_sanity() {
    Object params = _exception_params();
    _verify_role();
    if (!is_configured()) _generate_not_configured_exception(params);
    if (can_check_service_status() && !is_enabled()) {
        if (verbose() != 0 && exists(disable_marker(service()))) {
            debug({fmt::format("The service “{}” is disabled by the file “{}”.", service(), disable_marker(service()))});
        }
        _generate_disabled_exception(params);
    }
    const std::string binary = service_binary();
    bool executable = false;
    int error = 0;
    if (!binary.empty()) {
        errno = 0;
        executable = ::faccessat(AT_FDCWD, binary.c_str(), X_OK, AT_EACCESS) == 0;
        error = executable ? 0 : errno;
    }
    if (!executable && !service_package().empty()) {
        debug({fmt::format("Checking the packages of “{}”.", service())});
        for (const auto& name : service_package()) {
            auto version = Pkgr::get_package_version(name);
            if (!version || version->empty()) {
                if (verbose() != 0) info({fmt::format("The package “{}” of “{}” is not installed.", name, service())});
                _generate_not_installed_exception(params);
            }
        }
    }
    if (!binary.empty() && !executable) {
        _generate_binary_not_found_exception(params, binary, error != 0 ? errno_text(error) : "not executable");
    }
    return 1;
}

// ---- restart and start --------------------------------------------------------

bool Base::_called_from_restart() {
    if (_pretend_not_called_from_restart()) {
        _pretend_not_called_from_restart(false);
        return false;
    }
    return restart_depth_ > 0;
}

Value Base::restart(std::optional<bool> graceful) {
    _exit_if_block_fresh_install();
    RestartScope scope(restart_depth_);
    Object params = _exception_params();
    const std::string& name = service();

    std::string running;
    try {
        running = status();
    } catch (const Exception& e) {
        // Exactly "down"; anything else (a subclass included) is a problem.
        if (e.class_name() != "Velmor::Exception::Services::ServiceDown") throw;
    }
    const bool is_running = truthy(running);
    const bool disabled = !is_enabled();
    const bool refused = _service_is_role_aware_and_disabled() != 0;

    if ((refused || disabled) && is_running) {
        service_argv_action(std::string(STOP_UNWANTED_LABEL));
        // The stop below behaves as a direct one: its messages and its
        // orphan clean-up run.
        _pretend_not_called_from_restart(true);
        if (!is_true(stop())) return Value(0);
        if (disabled) {
            info({fmt::format("The service “{}” is disabled; it was stopped.", name)});
            _generate_disabled_exception(params);
        }
        Exception refusal = _no_roles_exception();
        info({refusal.to_string_no_id()});
        throw refusal;
    }

    if (!is_running) {
        debug({fmt::format("The service “{}” is not running.", name)});
        check_sanity();
        _terminate_orphaned_processes();
        if (verbose() == 1) output_partial(fmt::format("Starting “{}” …", name));
    } else if (can("stop_check")) {
        stop_check();
    }

    if (is_running && is_enabled()) {
        if (can("stop_check")) stop_check();
        if (can("restart_check") && !restart_check().value_or(true)) return Value(0);
        const bool wanted = graceful.has_value() ? *graceful : graceful_by_default();
        if (is_enabled() && can("restart_gracefully") && wanted) {
            if (verbose() == 1) {
                output_partial(fmt::format("Restarting “{}” gracefully …", name));
            } else {
                debug({fmt::format("Trying a graceful restart of “{}”.", name)});
            }
            if (restart_gracefully().value_or(false) && truthy(wait_for_service_status(0))) {
                if (verbose() == 1) output("done.");
                return Value(1);
            }
            if (verbose() == 1) {
                output("the graceful restart did not take; restarting it in full.");
            } else {
                debug({fmt::format("The graceful restart of “{}” did not take.", name)});
            }
        }
        Manager::Backend& backend = service_manager();
        if (is_enabled() && !restart_args().empty() && backend.can("restart")) {
            if (verbose() == 1) {
                output_partial(fmt::format("Restarting “{}” in place …", name));
            } else {
                debug({fmt::format("Restarting “{}” through its back-end.", name)});
            }
            if (backend.restart(*this).value_or(false) && truthy(wait_for_service_status(0))) {
                if (verbose() == 1) output("done.");
                return Value(1);
            }
            if (verbose() == 1) output("the in-place restart did not take; stopping and starting it.");
        }
    } else if (!is_running) {
        service_argv_action("START");
    }

    if (is_running) {
        if (verbose() == 1) {
            output_partial(fmt::format("Stopping “{}” …", name));
        } else {
            debug({fmt::format("Stopping “{}” before the start.", name)});
        }
        // A stop that left the old process running: a start would succeed
        // at once and report the old process as restarted, or start a
        // second copy beside it.
        if (!is_true(stop())) {
            if (verbose() == 1) output("the stop failed; the old process is still running.");
            info({fmt::format("The service “{}” could not be stopped; it was not restarted.", name)});
            return Value(0);
        }
    }
    if (!is_enabled()) _generate_disabled_exception(params);
    if (start() == 0) return Value(0);

    std::string result = service_status().value_or("");
    debug({fmt::format("The restart of “{}” {}.", name, truthy(result) ? "succeeded" : "failed")});
    return Value(result);
}

int Base::start() {
    const bool nested = _called_from_restart();
    const std::string& name = service();
    if (!nested) {
        check_sanity();
        _terminate_orphaned_processes();
    }
    if (!is_enabled()) return 0;
    if (can("start_check") && !start_check().value_or(true)) return 0;
    _exit_if_block_fresh_install();

    debug({"Checking the log directory."});
    LogCheck::logcheck();
    debug({"Setting the file-creation mask to 022."});
    ::umask(022);
    setrlimits();
    resetnice();

    if (verbose() == 1 && !nested) {
        output_partial(fmt::format("Starting “{}” …", name));
    } else {
        debug({fmt::format("Starting “{}”.", name)});
    }

    const std::optional<int> fixed = current_restart_attempt();
    int attempt = fixed.value_or(0) > 0 ? *fixed : 0;
    // A limit below one (none, 0, or a class's negative value) still makes
    // one try; a service with ports gets a second one after the clearing.
    int limit = restart_attempts().value_or(0);
    if (limit < 1) limit = 1;
    const std::size_t port_count = ports().size();
    if (limit < 2 && port_count > 0) limit += 1;

    Manager::Backend& backend = service_manager();
    bool started = false;
    while (attempt < limit || fixed) {
        if (verbose() == 1) output_partial(".");
        if (attempt != 0) {
            debug({fmt::format("Start attempt {} of “{}”.", attempt, name)});
            if (attempt == 1 && port_count > 0) kill_apps_on_ports();
            if (backend.can("restart_attempt")) backend.restart_attempt(*this, attempt);
            if (can("restart_attempt")) restart_attempt(attempt);
        }
        // A PID file is stale when it names no live process, and also when
        // it names one that the status check does not take for the service
        // (a reused PID): left in place, an init script would take it for
        // the running daemon and start nothing.
        const std::string& pid_path = pidfile();
        if (!pid_path.empty() && exists(pid_path) && (is_up_via_pidfile() == 0 || !truthy(get_status_string()))) {
            debug({fmt::format("Removing the stale PID file “{}”.", pid_path)});
            ::unlink(pid_path.c_str());
        }
        if (backend.start(*this) && (pid_path.empty() || is_up_via_pidfile() == 1)) {
            Local watching(start_wait_, true);
            if (truthy(wait_for_service_status(attempt))) {
                started = true;
                break;
            }
        }
        if (fixed) break;
        ++attempt;
    }
    if (!started) {
        if (verbose() == 1) output("failed.");
        // The status reported with the failure is the one after it, not
        // what an earlier try's wait saw.
        std::string now;
        try {
            now = get_status_string();
        } catch (const std::exception&) {
            now.clear();
        }
        // Down: what the init system made of the service, and why.
        if (!truthy(now) && backend.can("failure_status")) now = backend.failure_status(*this).value_or("");
        service_status(now);
        _generate_start_exception(_exception_params());
    }
    if (verbose() == 1) output("done.");
    return 1;
}

void Base::_exit_if_block_fresh_install() {
    const char* installing = std::getenv("VELMOR_BASE_INSTALL");
    if (!is_true(Value(installing ? installing : "")) || !block_fresh_install() || call_with_force()) return;
    info({fmt::format("The panel is being installed: “{}” is not started until that is done.", service_name())});
    _exit(0);
}

void Base::_exit(int code) { throw ExitRequest{code}; }

void Base::resetnice() {
    debug({"Resetting the scheduling and I/O priority."});
    // A failure leaves the inherited priority; the daemon still starts.
    (void)::setpriority(PRIO_PROCESS, 0, 0);
    (void)IONice::reset();
}

void Base::setrlimits() {
    debug({"Lifting the resource limits."});
    Rlimit::Unset::unset_rlimits();
}

// ---- stop and reload ----------------------------------------------------------

Value Base::stop() {
    const bool nested = _called_from_restart();
    const std::string& name = service();
    Manager::Backend& backend = service_manager();
    if (!backend.this_process_was_executed_by_systemd() && !is_up()) {
        if (verbose() == 1 && !nested) {
            output(fmt::format("The service “{}” is not running.", name));
        } else {
            debug({fmt::format("The service “{}” is not running: nothing to stop.", name)});
        }
        return Value(1);
    }
    if (can("stop_check")) stop_check();
    if (verbose() == 1 && !nested) {
        output_partial(fmt::format("Stopping “{}” …", name));
    } else {
        debug({fmt::format("Stopping “{}”.", name)});
    }
    // The monitor stays away for suspend_time whatever the outcome; that
    // also covers the start that follows inside a restart.
    Vigild::Tiny::suspend_service(service_to_suspend(), suspend_time());
    if (verbose() == 1) output_partial(".");
    // Whatever the back-end answers (the init scripts' always says yes,
    // systemd's says yes for a unit that went inactive while its process
    // lives on), the stop took only when the service is down afterwards.
    const std::optional<Manager::Pinned> main = backend.main_process(*this);
    const bool answer = is_true(backend.stop(*this));
    if (!nested) _terminate_orphaned_processes();
    std::string survivor;
    if (main && !main->wait_ended(STOP_SETTLE_SECONDS, 0.05)) {
        survivor = fmt::format("its main process {} still runs", main->pid());
    } else if (can_check_service_status() && is_up()) {
        survivor = "its status still reads running";
    }
    if (!survivor.empty()) {
        info({fmt::format("The stop of “{}” failed: {}.", name, survivor)});
    } else if (!answer) {
        debug({fmt::format("The back-end's stop of “{}” failed, but the service is down.", name)});
    }
    const bool stopped = survivor.empty();
    if (verbose() == 1 && !nested) output(stopped ? "done." : "failed.");
    return Value(stopped ? 1 : 0);
}

void Base::_terminate_orphaned_processes() {
    Manager::Backend& backend = service_manager();
    if (!backend.can("service_via_systemd")) return;
    const auto* props = backend.service_via_systemd();
    if (!props) return;
    auto it = props->find("SubState");
    if (it == props->end() || it->second.empty() || it->second != ORPHAN_SUBSTATE) return;
    if (Rekindle::doomedprocess(doomed_rules(), is_debug_enabled())) {
        info({fmt::format("Stray processes of “{}” were ended.", service_name())});
    }
}

Value Base::reload() {
    Object params = _exception_params();
    reload_found_down_ = false;
    if (!is_enabled()) _generate_disabled_exception(params);
    if (!support_reload()) return Value(1);
    // A reload of a service that is down, not configured or not installed
    // is a quiet no-op (log rotation reloads whatever may run).
    static constexpr std::string_view TOLERATED[] = {"Velmor::Exception::Services::ServiceDown",
                                                     "Velmor::Exception::Services::NotConfigured",
                                                     "Velmor::Exception::Services::NotInstalled"};
    std::string text;
    try {
        text = status();
        if (truthy(text)) check_sanity();
    } catch (const Exception& e) {
        bool tolerated = false;
        for (auto type : TOLERATED) tolerated = tolerated || e.isa(type);
        if (!tolerated) throw;
    }
    Manager::Backend& backend = service_manager();
    if (truthy(text) && is_enabled() && backend.can("reload")) {
        if (verbose() != 0) logger().info(fmt::format("Reloading “{}”.", service()));
        return backend.reload(*this).value_or(Value());
    }
    if (!truthy(text)) {
        reload_found_down_ = true;
        if (verbose() == 1) output(fmt::format("The service “{}” is not running: nothing was reloaded.", service()));
    }
    return Value(1);
}

}  // namespace Velmor::ServiceManager

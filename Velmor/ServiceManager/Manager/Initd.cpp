#include "Velmor/ServiceManager/Manager/Initd.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

#include "Velmor/ChildErrorStringifier.hpp"
#include "Velmor/Env.hpp"
#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Exception.hpp"
#include "Velmor/FileUtils/Link.hpp"
#include "Velmor/ProcessInfo.hpp"
#include "Velmor/Regex.hpp"
#include "Velmor/Rekindle.hpp"
#include "Velmor/detail/Deadline.hpp"
#include "Velmor/detail/Number.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/ServiceManager/Base.hpp"
#include "Velmor/TimeHiRes.hpp"
#include "Velmor/detail/Io.hpp"

namespace Velmor::ServiceManager::Manager {

namespace {

bool is_plain_file(const std::string& path) {
    struct stat st;
    return !path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> concat(std::string first, const std::vector<std::string>& rest) {
    std::vector<std::string> all{std::move(first)};
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const auto& w : words) {
        if (!text.empty()) text += ' ';
        text += w;
    }
    return text;
}

// State of a process from its stat record (the fields after
// the last ")", since the name may hold any byte); none when it is gone.
struct ProcState {
    char state;
    pid_t parent;
};
std::optional<ProcState> proc_state(pid_t pid) {
    const auto stat = detail::read_small_file(fmt::format("/proc/{}/stat", pid), 1023);
    if (!stat) return std::nullopt;
    // "pid (comm) state ppid ...": the fields after the last ')'.
    const auto close = stat->rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::string_view rest = std::string_view(*stat).substr(close + 1);
    const auto field = [&rest]() -> std::string_view {
        const auto start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos) return {};
        rest.remove_prefix(start);
        const auto word = rest.substr(0, rest.find(' '));
        rest.remove_prefix(word.size());
        return word;
    };
    const std::string_view state = field();
    const auto parent = detail::parse_integer(field(), 0, detail::PID_MAX);
    if (state.size() != 1 || !parent) return std::nullopt;
    return ProcState{state[0], static_cast<pid_t>(*parent)};
}

// The command's own PID and its ancestors': a PID file naming one of them
// (a planted or stale file) must never make the command signal itself or
// what started it.
bool is_own_lineage(pid_t pid) {
    for (pid_t p : ProcessInfo::get_pid_lineage()) {
        if (p == pid) return true;
    }
    return false;
}

// Gone for a stop: no proc entry any more, or a zombie that only waits for
// its parent to reap it.
bool proc_gone(pid_t pid) {
    const auto ps = proc_state(pid);
    return !ps || ps->state == 'Z' || ps->state == 'X';
}

}  // namespace

Initd::Initd(Options opts)
    : Backend(std::move(opts.service), opts.this_process_was_executed_by_systemd.value_or(false)),
      init_script_(std::move(opts.init_script)),
      wipe_startup_log_(opts.wipe_startup_log.value_or(true)) {}

bool Initd::can(std::string_view name) const { return name == "restart" || name == "reload"; }

const std::string& Initd::init_script() {
    if (!init_script_) init_script_ = Rekindle::getinitfile(service()).value_or("");
    return *init_script_;
}

bool Initd::run(Base& obj, const std::vector<std::string>& command, bool wipe, bool replace_under_systemd) {
    const auto ran = Rekindle::logged_startup(obj.service_name(), wipe, command,
                                              {.wait = true, .replace_under_systemd = replace_under_systemd});
    ec_ = detail::child_status();
    return ran.has_value();
}

bool Initd::start(Base& obj) {
    obj.debug({"Starting", service(), "through its init script or binary"});
    std::vector<std::string> command;
    if (obj.is_velmor_service()) {
        obj.debug({"Starting the panel's own service", service()});
        if (is_plain_file(obj.pidfile())) ::unlink(obj.pidfile().c_str());
        Velmor::Env::set_safe_path();
        command = concat(obj.service_binary(), obj.startup_args());
    } else if (!init_script().empty()) {
        obj.debug({"Starting", service(), "with", init_script()});
        command = {init_script(), START_VERB};
    } else {
        obj.debug({"Starting", service(), "from its binary"});
        command = concat(obj.service_binary(), obj.startup_args());
    }
    run(obj, command, wipe_startup_log_, true);
    if (ec_ == 0) {
        obj.debug({"Started", service()});
        return true;
    }
    const ChildErrorStringifier why(ec_, command[0]);
    obj.warn({obj.service(), "failed to start:", joined(command), "ended with:", why.autopsy().value_or("")});
    return false;
}

std::optional<bool> Initd::restart(Base& obj) {
    std::vector<std::string> command;
    if (obj.is_velmor_service()) {
        if (is_plain_file(obj.pidfile())) FileUtils::Link::safeunlink(obj.pidfile());
        Velmor::Env::set_safe_path();
        command = concat(obj.service_binary(), obj.restart_args());
    } else if (!init_script().empty()) {
        command = {init_script(), RESTART_VERB};
    } else {
        obj.warn({"No init script for", service(), "; restarting it from its binary"});
        command = concat(obj.service_binary(), obj.restart_args());
    }
    run(obj, command, wipe_startup_log_, true);
    if (ec_ == 0) obj.debug({"Restarted", service()});
    return ec_ == 0;
}

std::optional<Value> Initd::reload(Base& obj) {
    // Only this reload's own run counts (none: nothing to reload).
    ec_.reset();
    if (!init_script().empty()) {
        run(obj, {init_script(), RELOAD_VERB}, wipe_startup_log_, false);
        if (ec_ == 0 && obj.verbose()) obj.info({"Reloaded", service()});
    }
    return Value(!ec_ || *ec_ == 0);
}

Value Initd::stop(Base& obj) {
    int successes = 0;
    if (obj.is_velmor_service()) {
        Velmor::Env::set_safe_path();
        if (!obj.shutdown_args().empty()) {
            if (run(obj, concat(obj.service_binary(), obj.shutdown_args()), false, false) && ec_ == 0) {
                obj.debug({"Stopped", service(), "with its shutdown command"});
                ++successes;
            }
        }
    } else if (!init_script().empty()) {
        if (run(obj, {init_script(), STOP_VERB}, false, false) && ec_ == 0) {
            obj.debug({"Stopped", service(), "with", init_script()});
            ++successes;
        }
    }

    const bool handled_by_pid = stop_by_pidfile(obj);
    if (handled_by_pid) ++successes;

    if (!handled_by_pid && !obj.doomed_rules().empty()) {
        std::optional<std::vector<std::string>> owners;
        if (!obj.processowner().empty()) owners = std::vector<std::string>{obj.processowner()};
        obj.debug({"Killing the leftover processes of", service()});
        if (Rekindle::doomedprocess(obj.doomed_rules(), obj.verbose() == 2, std::nullopt, owners)) {
            if (successes == 0) obj.debug({"Stopped", service(), "by killing its processes"});
            ++successes;
        }
    }
    if (obj.kill_apps_on_ports()) ++successes;
    if (successes == 0) obj.info({"Nothing was done to stop", service()});
    return Value(1);
}

// The process of the PID file: signalled only when the file names a real
// process that is not the command's own lineage (and, when the service
// says which, runs the expected executable), then waited for.
bool Initd::stop_by_pidfile(Base& obj) {
    const std::string& pidfile = obj.pidfile();
    struct stat st;
    if (pidfile.empty() || ::stat(pidfile.c_str(), &st) != 0) return false;
    FILE* f = std::fopen(pidfile.c_str(), "re");
    if (!f) {
        throw PlainError(fmt::format("The system could not open the PID file “{}” of “{}”: {}", pidfile,
                                     obj.service(), errno_text(errno)));
    }
    char buf[256] = {};
    const bool got = std::fgets(buf, sizeof buf, f) != nullptr;
    std::fclose(f);
    std::string line = got ? buf : "";
    if (!line.empty() && line.back() == '\n') line.pop_back();
    const std::optional<pid_t> pid = detail::parse_pid(line);
    if (!pid) {
        if (!line.empty() && line != "0") obj.debug({"The PID file", pidfile, "holds no PID"});
        return false;
    }
    if (is_own_lineage(*pid)) {
        obj.warn({"The PID file", pidfile, "of", obj.service(), "names this command or its parent; not signalled"});
        return false;
    }
    if (proc_gone(*pid)) return true;
    if (!obj.pid_exe().empty()) {
        char target[4096];
        const std::string link = fmt::format("/proc/{}/exe", *pid);
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n < 0) {
            if (proc_gone(*pid)) return true;
            throw PlainError(fmt::format("The system could not read the executable of the process in “{}” of “{}”: {}",
                                         pidfile, obj.service(), errno_text(errno)));
        }
        std::string exe(target, static_cast<std::size_t>(n));
        Regex::cached(R"(^\(deleted\)\s+|\s+\(deleted\)$)").replace_first(exe, "");
        if (!Regex::cached(obj.pid_exe()).matches(exe)) {
            const std::string text = fmt::format("The process {} in the PID file “{}” of “{}” runs “{}”, not the service; "
                                                 "it is left alone.\n",
                                                 *pid, pidfile, obj.service(), exe);
            std::fputs(text.c_str(), stderr);
            return false;
        }
    }
    if (::kill(*pid, SIGTERM) != 0 && errno == ESRCH) return true;
    const double start = detail::monotonic_seconds();
    bool first = true;
    while (detail::monotonic_seconds() - start <= PIDFILE_STOP_WAIT) {
        if (proc_gone(*pid)) {
            obj.debug({"Stopped", obj.service(), "by its PID file"});
            return true;
        }
        if (first) obj.debug({"Waiting for process", std::to_string(*pid), "to end"});
        first = false;
        TimeHiRes::sleep(PIDFILE_STOP_POLL);
    }
    return false;
}

}  // namespace Velmor::ServiceManager::Manager

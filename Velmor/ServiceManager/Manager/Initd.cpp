#include "Velmor/ServiceManager/Manager/Initd.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <fmt/format.h>

#include "Velmor/ChildErrorStringifier.hpp"
#include "Velmor/Env.hpp"
#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Exception.hpp"
#include "Velmor/FileUtils/Link.hpp"
#include "Velmor/Proc/PID.hpp"
#include "Velmor/ProcessInfo.hpp"
#include "Velmor/PwCache.hpp"
#include "Velmor/Regex.hpp"
#include "Velmor/Rekindle.hpp"
#include "Velmor/detail/Link.hpp"
#include "Velmor/detail/Number.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/detail/Warn.hpp"
#include "Velmor/ServiceManager/Base.hpp"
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

// The command's own PID and its ancestors': a PID file naming one of them
// (a planted or stale file) must never make the command signal itself or
// what started it.
bool is_own_lineage(pid_t pid) {
    for (pid_t p : ProcessInfo::get_pid_lineage()) {
        if (p == pid) return true;
    }
    return false;
}

// Why the process is not the one that wrote the PID file: "" when it
// belongs to the service's owner and is not younger than the file; none
// when it ended meanwhile.
std::optional<std::string> owner_or_age_refusal(Base& obj, pid_t pid, time_t file_mtime) {
    try {
        Proc::PID details(static_cast<long long>(pid));
        const uid_t uid = details.uid();
        const std::optional<uid_t> owner =
            obj.processowner().empty() ? std::optional<uid_t>(uid) : PwCache::getpwnam_noshadow_uid(obj.processowner());
        if (!owner || *owner != uid) return fmt::format("belongs to the user ID {}, not to {}", uid, obj.processowner());
        if (details.started_after(static_cast<double>(file_mtime))) return std::string("started after the file was written");
        return std::string();
    } catch (const std::exception&) {
        return std::nullopt;
    }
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

// The process the PID file names, judged before anything is sent to it.
// Ours: pinned, and the service's: it runs the executable pid_exe asks for,
// or (without pid_exe) belongs to the service's owner and is not younger
// than the file.  Stale: no process has the PID (or it ends while being
// looked at).  Foreign: a live process that is not the service's, or the
// command's own lineage.  `strict` is the stop's own look: it says why a
// process is left alone and throws where the file or the executable link
// cannot be read; the look before a stop is quiet and never throws.
Initd::PidFileLook Initd::look_at_pidfile(Base& obj, bool strict) {
    PidFileLook look;
    const std::string& pidfile = obj.pidfile();
    struct stat st;
    if (pidfile.empty() || ::stat(pidfile.c_str(), &st) != 0) return look;
    if (!S_ISREG(st.st_mode)) {
        // A FIFO or a device there would block the read or never end it.
        if (strict) obj.warn({"The PID file", pidfile, "of", obj.service(), "is not a plain file; it is ignored"});
        return look;
    }
    const auto line = detail::read_first_line(pidfile, 255);
    if (!line) {
        if (!strict) return look;
        throw PlainError(fmt::format("The system could not read the PID file “{}” of “{}”: {}", pidfile,
                                     obj.service(), errno_text(errno)));
    }
    const std::optional<pid_t> pid = detail::parse_pid(*line);
    if (!pid) {
        if (strict && !line->empty() && *line != "0") obj.debug({"The PID file", pidfile, "holds no PID"});
        return look;
    }
    look.kind = PidFileLook::FOREIGN;
    if (is_own_lineage(*pid)) {
        if (strict) {
            obj.warn({"The PID file", pidfile, "of", obj.service(), "names this command or its parent; not signalled"});
        }
        return look;
    }
    // Pinned first: whatever is read below belongs to this process as long
    // as it still runs afterwards.
    Pinned process(*pid);
    look.kind = PidFileLook::STALE;
    if (!process.found()) return look;
    std::string refusal;
    const auto target = detail::read_link(fmt::format("/proc/{}/exe", *pid));
    const int read_error = errno;
    if (!target && read_error == ENOENT) {
        // A kernel thread has no executable: it is nobody's service.
        refusal = "runs no program";
    } else if (!obj.pid_exe().empty()) {
        if (!target) {
            if (!process.running() || !strict) return look;
            throw PlainError(fmt::format("The system could not read the executable of the process in “{}” of “{}”: {}",
                                         pidfile, obj.service(), errno_text(read_error)));
        }
        std::string exe = *target;
        Regex::cached(R"(^\(deleted\)\s+|\s+\(deleted\)$)").replace_first(exe, "");
        if (!Regex::cached(obj.pid_exe()).matches(exe)) refusal = fmt::format("runs “{}”", exe);
    } else if (!target) {
        if (!process.running()) return look;
        refusal = fmt::format("has an executable that cannot be read ({})", errno_text(read_error));
    } else {
        const auto why = owner_or_age_refusal(obj, *pid, st.st_mtime);
        if (!why) return look;  // ended meanwhile
        refusal = *why;
    }
    if (!process.running()) return look;
    look.kind = PidFileLook::FOREIGN;
    if (!refusal.empty()) {
        if (strict) {
            detail::warn(fmt::format("The process {} in the PID file “{}” of “{}” {}: it is not the service's and is "
                                     "left alone.",
                                     *pid, pidfile, obj.service(), refusal));
        }
        return look;
    }
    look.kind = PidFileLook::OURS;
    look.process.emplace(std::move(process));
    return look;
}

std::optional<Pinned> Initd::main_process(Base& obj) {
    try {
        PidFileLook look = look_at_pidfile(obj, false);
        return std::move(look.process);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The process of the PID file, when it is the service's: asked to end,
// then waited for.  A stale file or another process is "not handled": the
// doomed rules come next.
bool Initd::stop_by_pidfile(Base& obj) {
    PidFileLook look = look_at_pidfile(obj, true);
    if (look.kind != PidFileLook::OURS) return false;
    const Pinned& process = *look.process;
    const std::string pid = std::to_string(process.pid());
    // A process that ended between the look and the signal has stopped.
    const bool ended = process.send(SIGTERM) == ESRCH ||
                       process.wait_ended(PIDFILE_STOP_WAIT, PIDFILE_STOP_POLL,
                                          [&] { obj.debug({"Waiting for process", pid, "to end"}); });
    if (ended) obj.debug({"Stopped", obj.service(), "by its PID file"});
    return ended;
}

}  // namespace Velmor::ServiceManager::Manager

// Velmor::Rekindle, the lookups around a start or stop: a service's init
// script, the old installed and disabled rules, silent runs, and the check
// of a service by its PID.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "Velmor/AccessIds.hpp"
#include "Velmor/AccessIds/SetUids.hpp"
#include "Velmor/CloseFDs.hpp"
#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Kill.hpp"
#include "Velmor/OS.hpp"
#include "Velmor/Proc/PID.hpp"
#include "Velmor/ProcessCheck/Running.hpp"
#include "Velmor/ProcessInfo.hpp"
#include "Velmor/PsParser.hpp"
#include "Velmor/Regex.hpp"
#include "Velmor/Rekindle.hpp"
#include "Velmor/Rekindle/Initd.hpp"
#include "Velmor/Rekindle/Systemd.hpp"
#include "Velmor/detail/Spawn.hpp"
#include "Velmor/detail/Text.hpp"
#include "Velmor/detail/Io.hpp"
#include "Velmor/detail/Number.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/Services.hpp"
#include "Velmor/Services/Command.hpp"
#include "Velmor/Sys/Setsid.hpp"

namespace Velmor::Rekindle {

namespace {

// A service that never has an init script of its own: the command itself.
constexpr std::string_view NO_SCRIPT_SERVICE = "rekindle";
// A trailing word of nooutputsystem that only asked for silence.
constexpr std::string_view SILENCE_WORD = ">/dev/null";

bool is_executable_file(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool equal_nocase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string user_name_of(uid_t uid) {
    struct passwd pw;
    struct passwd* found = nullptr;
    char buf[4096];
    if (::getpwuid_r(uid, &pw, buf, sizeof buf, &found) == 0 && found) return found->pw_name;
    return std::to_string(uid);
}

// The command line of a process, its arguments joined by single spaces;
// none when it cannot be read or the process is a zombie or kernel thread
// (which has none: it is no running service).
std::optional<std::string> read_cmdline(const std::string& proc_pid_dir) {
    detail::UniqueFd fd(::open((proc_pid_dir + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return std::nullopt;
    std::string data;
    if (!detail::read_to_end(fd.get(), data).ok()) return std::nullopt;
    while (!data.empty() && data.back() == '\0') data.pop_back();
    if (data.empty()) return std::nullopt;
    for (char& c : data) {
        if (c == '\0') c = ' ';
    }
    return data;
}

// Dead for our purposes: no proc entry, or a zombie waiting to be reaped.
bool proc_alive(const std::string& proc_pid_dir) {
    const auto text = detail::read_small_file(proc_pid_dir + "/stat", 511);
    if (!text || text->empty()) return false;
    const std::string_view stat(*text);
    // The state follows the last ")": the name may hold any byte.
    const std::size_t close = stat.rfind(')');
    if (close == std::string_view::npos || close + 2 >= stat.size()) return false;
    const char state = stat[close + 2];
    return state != 'Z' && state != 'X';
}

// The running-process check of the service's processes: the process lives,
// belongs to the user and its command line holds the service's name (the
// ignore list on).  Its command line, or none.
std::optional<std::string> running_process_check(long pid, const std::string& service, const std::string& user) {
    try {
        ProcessCheck::Running check({.pid = std::to_string(pid), .user = user, .pattern = service,
                                     .use_services_ignore = true});
        check.check_all();
        return detail::join(check.pid_object().cmdline(), " ");
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string finished_label(const std::string& label) {
    if (label.empty()) return "process check";
    return label + " check";
}

std::string status_text(const std::string& service, const std::string& cmdline, const std::string& owner, long pid,
                        const std::string& label) {
    return fmt::format("{} ({}) is running as {} with PID {} ({}).\n", service, cmdline, owner, pid,
                       finished_label(label));
}

}  // namespace

std::optional<std::string> getinitfile(std::string_view service) {
    ErrnoGuard keep;
    if (Systemd::has_service_via_systemd(service)) return std::nullopt;
    if (service.empty() || service == NO_SCRIPT_SERVICE) return std::nullopt;
    // The distribution may name the script differently (exim -> exim4).
    const std::string wanted = Initd::script_name(service);
    const std::string& dir = Initd::INIT_D_DIR;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return std::nullopt;
    const std::string quoted = quotemeta(wanted);
    const Regex partial_rule("^[\\w.-]*[._-]" + quoted + "$");
    const Regex numeric_rule("^[SK]?\\d+" + quoted + "$");
    std::optional<std::string> partial, numeric;
    while (struct dirent* e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        if (name.empty() || name.front() == '.') continue;
        if (Regex::cached(R"(\.rpm[a-z]+$)").matches(name)) continue;
        const std::string path = dir + "/" + std::string(name);
        if (!is_executable_file(path)) continue;
        if (equal_nocase(name, wanted)) {
            ::closedir(d);
            return path;
        }
        if (!partial && partial_rule.matches(name)) {
            partial = path;
        } else if (!numeric && numeric_rule.matches(name)) {
            numeric = path;
        }
    }
    ::closedir(d);
    if (partial) return partial;
    return numeric;
}

int _is_installed(std::string_view service) {
    ErrnoGuard keep;
    if (service == "spamd") {
        return is_executable_file(std::string(Config::Install::ROOT) + "/3rdparty/bin/spamd") ? 1 : 0;
    }
    if (service == "mysql" || service == "postgresql") {
        if (Systemd::has_service_via_systemd(service)) return 1;
        for (std::string_view script : {"mysql", "mysqld", "mariadb", "postgresql"}) {
            if (getinitfile(script)) return 1;
        }
        return 0;
    }
    return 1;
}

int is_service_disabled(std::string_view service) {
    ErrnoGuard keep;
    if (!_is_installed(service)) return 1;
    struct stat st;
    const std::string path = DISABLE_FILE_PREFIX + std::string(service) + "disable";
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
}

bool nooutputsystem(const std::vector<std::string>& words) {
    std::size_t count = words.size();
    while (count > 0 && words[count - 1] == SILENCE_WORD) --count;
    std::vector<std::string> args;
    for (std::size_t i = 0; i < count; ++i) {
        // split / /: every space separates; trailing empty pieces go.
        std::vector<std::string> pieces = detail::split_on(words[i], " ");
        while (!pieces.empty() && pieces.back().empty()) pieces.pop_back();
        args.insert(args.end(), pieces.begin(), pieces.end());
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    if (Sys::Setsid::full_daemonize({.keep_parent = true}) > 0) return true;
    // The run's own process: it never returns into the command.
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (in < 0 || out < 0 || detail::prepare_exec(in, out, out, Velmor::CloseFDs::closefds_except) != 0) ::_exit(1);
    if (argv[0]) ::execvp(argv[0], argv.data());
    ::_exit(1);
}

std::optional<std::string> find_mysqladmin() {
    ErrnoGuard keep;
    for (std::string_view dir : {"/usr/bin", "/usr/local/bin", "/usr/sbin"}) {
        const std::string path = std::string(dir) + "/mysqladmin";
        struct stat st;
        if (::stat(path.c_str(), &st) == 0) return path;
    }
    return std::nullopt;
}

bool setuids(uid_t uid, gid_t gid) noexcept { return AccessIds::SetUids::setuids(uid, gid); }

bool runasuser(const std::string& user, const std::function<void()>& code) {
    return AccessIds::runasuser(user, code);
}

void _croak(const std::string& message, CallSite where) {
    throw PlainError(fmt::format("{} at {} line {}.", message, where.file, where.line));
}

namespace {

// Whether the process started after the PID file of that time was written.
bool younger_than(pid_t pid, std::optional<double> pidfile_time) {
    if (!pidfile_time) return false;
    try {
        return Proc::PID(static_cast<long long>(pid)).started_after(*pidfile_time);
    } catch (const std::exception&) {
        return false;  // gone meanwhile: the checks below answer
    }
}

}  // namespace

bool _has_proc() {
    struct stat st;
    return ::stat(PROC_DIR.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string check_service(const CheckServiceOptions& opts) {
    ErrnoGuard keep;
    std::optional<long> pid = opts.pid;
    std::string label = opts.check_method;

    if (!opts.ignore_systemd && !pid) {
        if (auto unit = Systemd::has_service_via_systemd(opts.service)) {
            label = "systemd";
            if (auto main = Systemd::get_pid_via_systemd(opts.service, &*unit)) pid = *main;
            auto field = [&](const char* name) {
                auto it = unit->find(name);
                return it == unit->end() ? std::string_view() : std::string_view(it->second);
            };
            if (field("Type") == "oneshot") {
                if (field("ActiveState") == "active") {
                    return fmt::format("{} is active ({}).\n", opts.service, label);
                }
            } else if (!pid && field("Type") == "forking" && field("ActiveState") == "active") {
                const auto pids = Systemd::get_pids_via_systemd(opts.service);
                if (!pids.empty()) pid = pids.front();
            }
            if (!pid) return {};
        }
    }
    // The PID file's time: a process that started well after it is a
    // newcomer that got a recycled PID, not the daemon that wrote the file.
    std::optional<double> pidfile_time;
    if (!pid && !opts.pidfile.empty()) {
        if (::access(opts.pidfile.c_str(), R_OK) == 0) {
            if (auto line = detail::read_first_line(opts.pidfile)) {
                if (auto parsed = detail::parse_pid(*line)) pid = *parsed;
            }
            struct stat file_st;
            if (pid && ::stat(opts.pidfile.c_str(), &file_st) == 0) {
                pidfile_time = static_cast<double>(file_st.st_mtim.tv_sec) +
                               static_cast<double>(file_st.st_mtim.tv_nsec) / 1e9;
            }
            label = "PID file";
        }
    }

    if (pid && _has_proc()) {
        const std::string dir = PROC_DIR + "/" + std::to_string(*pid);
        struct stat st;
        if (::stat(dir.c_str(), &st) != 0 || !proc_alive(dir)) return {};
        const std::string owner = user_name_of(st.st_uid);
        const auto cmdline = read_cmdline(dir);
        if (!cmdline) return {};
        if (::stat(dir.c_str(), &st) != 0) return {};
        if (!Services::Command::should_ignore_this_command(*cmdline) && !younger_than(*pid, pidfile_time)) {
            return status_text(opts.service, *cmdline, owner, *pid, label);
        }
    }
    // A command line the ignore list hides (or no proc file system): the
    // running-process check of the service's user decides, and when it
    // does not find the service, the general check.
    if (pid && !opts.service.empty() && !opts.user.empty()) {
        if (auto found = running_process_check(*pid, opts.service, opts.user)) {
            return status_text(opts.service, *found, opts.user, *pid, label);
        }
    }
    return Services::check_service(opts);
}

}  // namespace Velmor::Rekindle

namespace Velmor::Rekindle {

int doomedprocess(const std::vector<std::string>& rules, bool verbose, std::optional<double> wait,
                  const std::optional<std::vector<std::string>>& owners) {
    // The lineage is taken now: the command and what started it are never
    // killed, even when a rule matches their command lines.
    const std::vector<pid_t> lineage = ProcessInfo::get_pid_lineage();
    const PsParser::NameArg names = rules.size() == 1 ? PsParser::NameArg(rules.front()) : PsParser::NameArg(rules);
    return Kill::safekill(names, verbose, wait.value_or(0), lineage, owners);
}

}  // namespace Velmor::Rekindle

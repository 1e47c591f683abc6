#include "Velmor/ServiceManager/Hot.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include <fmt/format.h>

#include "Velmor/Exception.hpp"
#include "Velmor/Inotify.hpp"
#include "Velmor/Proc/Bin.hpp"
#include "Velmor/Proc/PID.hpp"
#include "Velmor/Proc/Pin.hpp"
#include "Velmor/Regex.hpp"
#include "Velmor/detail/WallClock.hpp"
#include "Velmor/detail/Deadline.hpp"
#include "Velmor/detail/Io.hpp"
#include "Velmor/detail/Number.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/detail/UniqueFd.hpp"
#include "Velmor/detail/Warn.hpp"

namespace Velmor::ServiceManager {

namespace {

void print(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

// The PID file as it is now, never through a link: none when missing, a
// link, not a plain file or empty.
std::optional<struct stat> look(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return std::nullopt;
    return st;
}

// What tells one version of the PID file from the next: the file itself
// (a daemon may write a new file and rename it into place) and its
// modification time to the nanosecond (a rewrite within the same second).
struct Version {
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{};
    explicit Version(const struct stat& st) : dev(st.st_dev), ino(st.st_ino), mtime(st.st_mtim) {}
    bool operator==(const Version& o) const {
        return dev == o.dev && ino == o.ino && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

std::string real_path(const std::string& path) {
    char buf[PATH_MAX];
    return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

}  // namespace

Hot::Hot(const Options& args) : Base(args) {
    for (const auto& [name, value] : args) {
        if (name == "is_graceful_restart_enabled") is_graceful_restart_enabled_ = is_true(value);
    }
}

Hot::Hot(const Object& args) : Base(args) {
    if (auto it = args.find("is_graceful_restart_enabled"); it != args.end()) {
        is_graceful_restart_enabled_ = is_true(it->second);
    }
}

bool Hot::can(std::string_view method) const { return method == "restart_gracefully" || Base::can(method); }

std::optional<std::string> Hot::_read_pid_from_pidfile() { return detail::read_first_line(pidfile()); }

bool Hot::_is_service_process(pid_t pid, long pidfile_mtime) {
    try {
        Proc::PID proc(static_cast<long long>(pid));
        // A process younger than the PID file did not write it: the file is
        // stale and its PID belongs to someone else now.
        if (proc.started_after(static_cast<double>(pidfile_mtime))) return false;
        const std::string exe = Proc::Bin::getbin(std::to_string(pid));
        if (!pid_exe().empty()) return !exe.empty() && Regex(pid_exe()).matches(exe);
        if (!service_binary().empty()) {
            const std::string want = real_path(service_binary());
            if (!want.empty() && exe != want) return false;
        }
        return proc.is_running();
    } catch (const std::exception&) {
        // Ended meanwhile, unreadable, or a class pattern that does not
        // compile: not ours to signal.
        return false;
    }
}

int Hot::_send_usr1(pid_t pid) {
    if (pid < 2) return 0;
    // The pin holds the process: after the check below, the signal cannot
    // reach a process that took the PID over meanwhile.
    const Proc::Pin process(pid);
    if (process.gone()) return 0;
    if (!_is_service_process(pid, pidfile_mtime_)) {
        warn({fmt::format("The PID file “{}” names the process {}, which is not “{}”: no graceful restart.",
                          pidfile(), pid, service_name())});
        return 0;
    }
    return process.send(SIGUSR1) == 0 ? 1 : 0;
}

std::optional<bool> Hot::restart_gracefully() {
    if (!is_graceful_restart_enabled()) {
        debug({fmt::format("Graceful restarts of “{}” are turned off.", service_name())});
        return false;
    }
    const std::string path = pidfile();
    if (path.empty()) return false;
    // Opened without following a link: the time stamp moved below is the
    // PID file's own, never that of a file a link points to.
    detail::UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st;
    if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return false;
    pidfile_mtime_ = static_cast<long>(st.st_mtime);
    // A daemon that rewrites its file within this second must still change
    // the time stamp, even where the file system keeps whole seconds.
    const long now = static_cast<long>(detail::wall_seconds());
    if (pidfile_mtime_ == now) {
        const timespec times[2] = {{now - 1, 0}, {now - 1, 0}};
        if (::futimens(file.get(), times) == 0) (void)::fstat(file.get(), &st);
    }
    const Version before(st);
    file.reset();

    const auto text = _read_pid_from_pidfile();
    if (!text || text->empty() || *text == "0") return false;
    const auto pid = detail::parse_pid(*text);
    if (!pid) {
        debug({fmt::format("The PID file “{}” holds no PID.", path)});
        return false;
    }

    std::unique_ptr<Inotify> watcher;
    try {
        watcher = std::make_unique<Inotify>(std::vector<std::string>{"CLOEXEC", "NONBLOCK"});
        watcher->add(path, {"CLOSE_WRITE", "MODIFY", "ATTRIB", "DELETE_SELF"});
    } catch (const std::exception& e) {
        detail::warn(fmt::format("Warning: no watch on “{}” ({}); polling instead.", path, e.what()));
        watcher.reset();
    }

    if (_send_usr1(*pid) == 0) return false;
    const std::string& name = service_name();

    // The wait is bounded in time, not only in passes: the events are read
    // every pass, so a pass that woke early does not end the wait early.
    const double deadline = detail::monotonic_seconds() + GRACEFUL_PASSES * PASS_SECONDS;
    for (int pass = 1; detail::monotonic_seconds() < deadline; ++pass) {
        detail::check_term();
        if (verbose() == 1) output_partial(".");
        pollfd pfd{watcher ? watcher->fileno() : -1, POLLIN, 0};
        const int ms = static_cast<int>(PASS_SECONDS * 1000);
        if (::poll(&pfd, 1, ms) > 0 && watcher) {
            try {
                (void)watcher->poll();
            } catch (const std::exception&) {
                watcher.reset();  // keep polling the file without it
            }
        }
        if (auto now_st = look(path); now_st && now_st->st_mtime != 0 && !(Version(*now_st) == before)) {
            if (verbose() == 2) print(fmt::format("The PID file of “{}” was rewritten.\n", name));
            return true;
        }
        if (pass == 1 && verbose() == 2) print(fmt::format("Waiting for “{}” to rewrite its PID file.\n", name));
    }
    if (verbose() != 0) print(fmt::format("“{}” did not restart gracefully.\n", name));
    return false;
}

}  // namespace Velmor::ServiceManager

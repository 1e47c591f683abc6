// Velmor::Rekindle, the daemon start with start-up log: every program the
// init-script back-end runs is started here, its output kept in the
// service's start-up log.
//
// Descriptors: the command opens the log (close-on-exec) and closes it once
// the program is started; the started program gets it as descriptors 1 and
// 2 and the null device as 0, and nothing else (every other descriptor is
// closed before exec, the run lock's included, which leaves the lock with the
// command; in the waiting mode the helper that waits holds none either, so a
// command killed meanwhile leaves no lock behind).  Between fork and exec
// only async-signal-safe calls run.
//
// The log is used only in a private directory and only when it is a plain
// file of our own with one link (see Velmor/detail/PrivateDir.hpp), and only
// when its file system has room for the start's output; otherwise the
// output goes to the null device and a warning says why.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "Velmor/CloseFDs.hpp"
#include "Velmor/Debug.hpp"
#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Exception.hpp"
#include "Velmor/ForkAsync.hpp"
#include "Velmor/ForkSync.hpp"
#include "Velmor/Rekindle.hpp"
#include "Velmor/Rekindle/Systemd.hpp"
#include "Velmor/detail/Spawn.hpp"
#include "Velmor/detail/Io.hpp"
#include "Velmor/detail/PrivateDir.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/SafeDir/MK.hpp"
#include "Velmor/Services/Log.hpp"
#include "Velmor/Sys/Setsid.hpp"
#include "Velmor/Validate/FilesystemNodeName.hpp"

namespace Velmor::Rekindle {

namespace {

constexpr const char* NULL_DEVICE = "/dev/null";
// Bytes of a start-up log's file system taken for a start's output.
constexpr off_t STARTUP_LOG_RESERVE = 64 * 1024;

// argv for execv: argument zero is the program's path.
std::vector<char*> make_argv(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (const auto& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// In the started program's process, before exec: standard streams, no
// other descriptor but `keep`, default signal handling, nothing blocked.
// Returns false when a descriptor could not be set up.
bool prepare_child(int log_fd, int keep = -1) noexcept {
    const int null_fd = ::open(NULL_DEVICE, O_RDONLY | O_CLOEXEC);
    if (null_fd < 0) return false;
    return detail::prepare_exec(null_fd, log_fd, log_fd, Velmor::CloseFDs::closefds_except, keep) == 0;
}

// Room for a start's output, taken before the program runs: a file system
// that is full shows here, not as failing writes in the program.  Returns
// 0 or the error number.
int reserve_room(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return errno;
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, st.st_size, STARTUP_LOG_RESERVE) == 0) return 0;
    if (errno != EOPNOTSUPP && errno != ENOSYS) return errno;
    // A file system that cannot reserve: at least that much must be free.
    struct statvfs fs;
    if (::fstatvfs(fd, &fs) != 0) return 0;
    return static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize < STARTUP_LOG_RESERVE ? ENOSPC : 0;
}

bool is_executable_file(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// A waiting start that ran out of time: the start-up log and the panel log
// say why it failed (its status says only how it ended).
void report_time_limit(const std::vector<std::string>& command, int log_fd) {
    std::string words;
    for (const auto& w : command) words += (words.empty() ? "" : " ") + w;
    const std::string text = fmt::format("“{}” did not end within {} seconds: its session was ended.", words,
                                         WAITING_START_LIMIT);
    (void)detail::write_all(log_fd, text + "\n");
    Debug::log_warn_no_backtrace(text);
}

// Waiting mode: the program runs in a session of its own, as the grandchild
// of a helper that waits for it and passes its exit status on.
std::optional<pid_t> start_capture_and_wait(const std::vector<std::string>& command, int log_fd) {
    if (!is_executable_file(command[0])) {
        detail::set_child_status(512);
        return std::nullopt;
    }
    std::vector<char*> argv = make_argv(command);
    // Made before the fork: the child only writes it.
    const std::string failure = fmt::format("The system failed to execute “{}”: ", command[0]);
    bool ended = false;
    const pid_t helper = Sys::Setsid::full_daemonize(
        {.keep_parent = true, .keep_fds = {log_fd}, .timeout = WAITING_START_LIMIT, .ended_by_limit = &ended});
    if (helper > 0) {
        if (ended) report_time_limit(command, log_fd);
        return helper;
    }
    // The started program's process: it never returns into the command.
    if (!prepare_child(log_fd)) ::_exit(errno ? errno : 1);
    ::execv(argv[0], argv.data());
    const int e = errno;
    // No allocation here: the message was made before the fork.
    const char* why = std::strerror(e);
    detail::write_all(STDERR_FILENO, failure);
    detail::write_all(STDERR_FILENO, why);
    detail::write_all(STDERR_FILENO, "\n");
    ::_exit(e ? e : 1);
}

// Non-waiting mode: the program is orphaned at once (its parent, a child
// of the command, ends as soon as the exec succeeded or failed).  A pipe
// whose write end the exec closes tells which: end of file for success, one
// byte holding the error number for failure.
pid_t start_as_daemon(const std::vector<std::string>& command, int log_fd) {
    ForkSync run([&]() -> Array {
        detail::Pipe pipe;
        if (!detail::make_pipe(pipe)) throw PlainError("The system could not create a pipe: " + errno_text(errno));
        detail::UniqueFd& read_end = pipe.read;
        detail::UniqueFd& write_end = pipe.write;
        std::vector<char*> argv = make_argv(command);
        const pid_t pid = ForkAsync::do_in_child([&]() {
            const int w = write_end.get();
            ::close(read_end.get());
            if (prepare_child(log_fd, w)) ::execv(argv[0], argv.data());
            const unsigned char e = static_cast<unsigned char>(errno ? errno : 1);
            detail::write_all(w, std::string_view(reinterpret_cast<const char*>(&e), 1));
            ::_exit(e);
        });
        write_end.reset();
        unsigned char e = 0;
        const ssize_t n = detail::read_some(read_end.get(), &e, 1);
        if (n < 0 && errno == EINTR) detail::check_term();
        if (n == 1) return Array{Value::object({{"error", static_cast<int>(e)}, {"path", command[0]}})};
        return Array{Value(static_cast<long>(pid))};
    });
    const auto& values = run.return_();
    if (!values || values->empty()) {
        throw PlainError(fmt::format("The system could not start “{}”: {}", command[0],
                                     run.exception().is_null() ? run.retrieve_error() : run.exception().to_string()));
    }
    const Value& result = values->front();
    if (result.is_object()) {
        ErrnoGuard keep;
        throw Exception::create("System::ExecFailed", result.as_object());
    }
    return static_cast<pid_t>(result.to_int());
}

}  // namespace

void _mkdir_or_log_failure(const std::string& dir) {
    ErrnoGuard keep;
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
    if (!SafeDir::MK::safemkdir(dir, 0700)) {
        const int e = errno;
        Debug::log_warn(fmt::format("The system could not create the directory “{}”: {}", dir, errno_text(e)));
    }
}

detail::UniqueFd _open_startup_log(std::string_view service, LogMode mode) {
    Validate::FilesystemNodeName::validate_or_die(service);
    ErrnoGuard keep;
    const std::string path = Services::Log::startup_log_path(service);
    const char* mode_name = mode == LogMode::Truncate ? "truncate" : "append";
    auto failed = [&](const std::string& why) {
        return Exception::create("Files::OpenFailed", Object{{"path", path}, {"mode", mode_name}, {"error", why}});
    };
    // Only a private directory, and in it only a plain file of our own with
    // no second name: the command writes here as root.
    std::string why;
    const detail::UniqueFd dir = detail::open_private_dir(Services::Log::STARTUP_LOG_DIR, why);
    if (!dir) throw failed("its directory is not used: " + why);
    detail::UniqueFd fd =
        detail::open_own_file_at(dir.get(), Services::Log::startup_log_name(service), O_CREAT | O_APPEND, 0666, why);
    if (!fd) throw failed(why);
    if (mode == LogMode::Truncate && ::ftruncate(fd.get(), 0) != 0) throw failed(errno_text(errno));
    return fd;
}

std::optional<pid_t> logged_startup(std::string_view service, bool wipe, const std::vector<std::string>& command,
                                    LoggedStartupOptions options) {
    ErrnoGuard keep;
    if (command.empty() || command[0].empty()) {
        // No program at all (a service without binary or script): a start
        // that cannot run, reported as the missing program it is.
        if (options.wait) {
            detail::set_child_status(512);
            return std::nullopt;
        }
        throw Exception::create("System::ExecFailed", Object{{"error", ENOENT}, {"path", ""}});
    }
    _mkdir_or_log_failure(Services::Log::STARTUP_LOG_DIR);

    if (options.replace_under_systemd && ::getppid() == 1 && Systemd::has_service_via_systemd(service)) {
        // systemd runs the command as the unit's own process: the program
        // takes its place, so systemd watches the daemon itself.
        std::fflush(nullptr);
        std::vector<char*> argv = make_argv(command);
        ::execv(argv[0], argv.data());
    }

    // A log that cannot take the output must not fail the program (a
    // script under "set -e" ends on its first echo into a full file
    // system): its output goes to the null device instead, and a warning
    // says so.
    detail::UniqueFd log;
    std::string unusable;
    try {
        log = _open_startup_log(service, wipe ? LogMode::Truncate : LogMode::Append);
        if (const int e = reserve_room(log.get())) {
            unusable = fmt::format("The start-up log “{}” cannot be written: {}",
                                   Services::Log::startup_log_path(service), errno_text(e));
            log.reset();
        }
    } catch (const Exception& e) {
        unusable = e.to_string_no_id();
    }
    if (!log) {
        log.reset(::open(NULL_DEVICE, O_WRONLY | O_CLOEXEC));
        if (!log) throw PlainError("The system could not open " + std::string(NULL_DEVICE) + ": " + errno_text(errno));
        const std::string text = fmt::format("{}; the output of “{}” is discarded.", unusable, command[0]);
        Debug::log_warn_no_backtrace(text);
        Services::Log::note_unused_startup_log(service, text);
    }
    std::optional<pid_t> result;
    if (options.wait) {
        result = start_capture_and_wait(command, log.get());
    } else {
        result = start_as_daemon(command, log.get());
    }
    return result;
}

int append_to_startup_log(std::string_view service, std::string_view message) {
    Validate::FilesystemNodeName::validate_or_die(service);
    if (message.empty()) return 1;
    detail::UniqueFd fd = _open_startup_log(service, LogMode::Append);
    if (const auto r = detail::write_all(fd.get(), message); !r.ok()) {
        throw PlainError(fmt::format("The system could not write to the start-up log of “{}”: {}", service,
                                     errno_text(r.error)));
    }
    if (!fd.close_checked()) {
        throw PlainError(
            fmt::format("The system could not write to the start-up log of “{}”: {}", service, errno_text(errno)));
    }
    return 1;
}

std::optional<std::string> fetch_startup_log(std::string_view service) {
    Validate::FilesystemNodeName::validate_or_die(service);
    auto result = Services::Log::fetch_service_startup_log(service);
    if (!result.ok) return std::nullopt;
    return std::move(result.text);
}

}  // namespace Velmor::Rekindle

#include "Velmor/Sys/Setsid.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

#include "Velmor/CloseFDs.hpp"  // panel
#include "Velmor/Exception.hpp"
#include "Velmor/Kill/Single.hpp"
#include "Velmor/Proc/Stat.hpp"
#include "Velmor/TimeHiRes.hpp"
#include "Velmor/detail/Child.hpp"
#include "Velmor/detail/Deadline.hpp"
#include "Velmor/detail/ErrorText.hpp"
#include "Velmor/detail/Io.hpp"
#include "Velmor/detail/Number.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/detail/Signal.hpp"
#include "Velmor/detail/UniqueFd.hpp"

namespace Velmor::Sys::Setsid {

namespace {

// The x86-64 number, checked against the system's headers; on another
// architecture 112 is another call, and the system's own number is used.
#ifdef __x86_64__
constexpr long SETSID_NUMBER = 112;
static_assert(SYS_setsid == SETSID_NUMBER);
#else
constexpr long SETSID_NUMBER = SYS_setsid;
#endif
// The session's processes get this long after the helper's own SIGTERM: the
// caller that sent it kills the helper a second later.
constexpr double TERM_GRACE = 0.5;
// Longest sleep of the helper's wait: a SIGTERM that comes between its
// check and its poll is seen after this at the latest.
constexpr int WAIT_SLICE_MS = 1000;
constexpr char LIMIT_MARK = 'T';

pid_t fork_or_throw() {
    // The C++ standard streams stay synchronised with stdio (nothing here
    // turns that off), so this flushes them too.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) throw Exception::create("System::ForkFailed", Object{{"error", errno}});
    return pid;
}

// The exit status that tells the waiting caller how the grandchild ended:
// its exit code, or 128 + the signal that killed it (never 0 for a crash).
int exit_status_for(int status) {
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

// The child's end after a failed step: the reason on standard error, and
// the error number as the exit status the waiting caller sees.
[[noreturn]] void child_fails(const char* step, int error) noexcept {
    detail::write_stderr(std::string("The system failed to ") + step + " for a detached process: " +
                         detail::error_message(error));
    ::_exit(error > 0 && error < 256 ? error : 127);
}

int pidfd_open(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// The session of the process in a stat record; none for a zombie (it has
// ended already) or a record that cannot be read.
std::optional<pid_t> live_session_of(const std::string& stat_path) {
    std::string line;
    if (!Proc::Stat::read_at(AT_FDCWD, stat_path.c_str(), line)) return std::nullopt;
    const auto split = Proc::Stat::split(line);
    if (!split) return std::nullopt;
    const auto state = Proc::Stat::field(split->rest, 0);
    const auto session = Proc::Stat::field(split->rest, 3);
    if (!state || !session || *state == "Z" || *state == "X") return std::nullopt;
    const auto sid = detail::parse_integer(*session, 0, detail::PID_MAX);
    if (!sid) return std::nullopt;
    return static_cast<pid_t>(*sid);
}

// Reaps pid when it has ended; true then, with its wait status.
bool reaped(pid_t pid, int& status) {
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return true;
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) ::_exit(127);
        return false;
    }
}

// The helper's end of a session that outlived its limit: SIGTERM to every
// process in it, SIGKILL to what is left after the grace.  The detached
// process itself is signalled directly too (it is the helper's child, so its
// PID cannot have been reused): it may have left the session.
void end_session(pid_t pid, int& status, double grace) {
    const pid_t sid = ::getpid();
    bool done = reaped(pid, status);
    if (!done) ::kill(pid, SIGTERM);
    signal_session(sid, SIGTERM);
    const auto until = detail::Deadline::after(grace);
    while (!until.passed()) {
        if (!done) done = reaped(pid, status);
        if (done && signal_session(sid, 0) == 0) return;
        TimeHiRes::sleep(0.05);
    }
    if (!done) ::kill(pid, SIGKILL);
    signal_session(sid, SIGKILL);
    while (!done) {
        if (::waitpid(pid, &status, 0) == pid) done = true;
        else if (errno != EINTR) ::_exit(127);
    }
}

// The helper's wait for the detached process, within the limit.  Returns
// its wait status; `ended` tells whether the limit (or SIGTERM) ended it.
int wait_detached(pid_t pid, double timeout, bool& ended) {
    const auto deadline = detail::Deadline::after_unless_zero(timeout);
    const detail::UniqueFd pidfd(pidfd_open(pid));
    int status = 0;
    while (!reaped(pid, status)) {
        if (deadline.passed() || detail::term_pending()) {
            ended = true;
            end_session(pid, status, detail::term_pending() ? TERM_GRACE : END_GRACE);
            break;
        }
        const int left = deadline.poll_ms();
        const int slice = left < 0 ? WAIT_SLICE_MS : std::min(left, WAIT_SLICE_MS);
        if (pidfd) {
            // Readable once the process has ended; a signal wakes it too.
            struct pollfd p = {pidfd.get(), POLLIN, 0};
            (void)::poll(&p, 1, slice);
        } else {
            TimeHiRes::sleep(std::min(slice, 50) / 1000.0);
        }
    }
    return status;
}

}  // namespace

int signal_session(pid_t sid, int sig) noexcept {
    if (sid <= 1) return 0;
    try {
        DIR* proc = ::opendir("/proc");
        if (!proc) return 0;
        const pid_t self = ::getpid();
        int count = 0;
        while (const struct dirent* e = ::readdir(proc)) {
            const auto pid = detail::parse_integer(e->d_name, 2, detail::PID_MAX);
            if (!pid || *pid == self) continue;
            const std::string stat = "/proc/" + std::string(e->d_name) + "/stat";
            if (live_session_of(stat) != sid) continue;
            // Pinned, then checked again: the PID cannot pass to another
            // process between the check and the signal.
            const detail::UniqueFd pinned(pidfd_open(static_cast<pid_t>(*pid)));
            if (pinned && live_session_of(stat) != sid) continue;
            const long sent = pinned ? ::syscall(SYS_pidfd_send_signal, pinned.get(), sig, nullptr, 0)
                                     : ::kill(static_cast<pid_t>(*pid), sig);
            if (sent == 0) ++count;
        }
        ::closedir(proc);
        return count;
    } catch (const std::exception&) {
        return 0;
    }
}

pid_t full_daemonize(FullDaemonizeOptions options) {
    if (options.ended_by_limit) *options.ended_by_limit = false;
    // The waits below need the exit statuses: no automatic reaping.
    detail::ScopedSignal chld(SIGCHLD, SIG_DFL);
    // The helper's word that the limit ended the session.
    detail::Pipe report;
    if (options.keep_parent && !detail::make_pipe(report)) {
        throw PlainError("The system could not create a pipe: " + detail::error_message(errno));
    }
    const pid_t child = fork_or_throw();
    if (child > 0) {
        if (!options.keep_parent) throw ExitRequest{0};
        report.write.reset();
        detail::set_child_status(detail::wait_child(child, Kill::Single::safekill_single_pid));
        char mark = 0;
        if (options.ended_by_limit && detail::read_some(report.read.get(), &mark, 1) == 1 && mark == LIMIT_MARK) {
            *options.ended_by_limit = true;
        }
        return child;
    }
    // From here on this is the child: a failure is reported and ends it.
    // An exception would unwind into the caller's stack and go on as a
    // second copy of the command.
    report.read.reset();
    std::vector<int> keep = options.keep_fds;
    if (report.write) keep.push_back(report.write.get());
    Velmor::CloseFDs::fast_closefds(keep);
    if (::syscall(SETSID_NUMBER) == -1) child_fails("start a new session", errno);
    std::fflush(nullptr);
    const pid_t grandchild = ::fork();
    if (grandchild < 0) child_fails("fork the detached process", errno);
    if (grandchild > 0) {
        // The intermediate child: it never returns into the caller's code,
        // and keeps no descriptor but the report's.
        if (!options.keep_parent) ::_exit(0);
        Velmor::CloseFDs::fast_closefds({report.write.get()});
        // Nor the caller's standard streams: a reader of the caller's
        // output must not wait for this helper.
        if (const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC); null_fd >= 0) {
            for (int fd = 0; fd <= 2; ++fd) (void)::dup2(null_fd, fd);
        }
        bool ended = false;
        const int status = wait_detached(grandchild, options.timeout, ended);
        if (ended) (void)detail::write_all(report.write.get(), std::string_view(&LIMIT_MARK, 1));
        ::_exit(exit_status_for(status));
    }
    report.write.reset();
    return 0;
}

}  // namespace Velmor::Sys::Setsid

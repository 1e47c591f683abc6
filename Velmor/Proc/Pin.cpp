#include "Velmor/Proc/Pin.hpp"

#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Proc/Stat.hpp"

namespace Velmor::Proc {

namespace {

long pidfd_open(pid_t pid) { return ::syscall(SYS_pidfd_open, pid, 0); }
long pidfd_send_signal(int fd, int sig) { return ::syscall(SYS_pidfd_send_signal, fd, sig, nullptr, 0); }

}  // namespace

Pin::Pin(pid_t pid, const std::string& proc_path) : pid_(pid), proc_path_(proc_path) {
    ErrnoGuard keep;
    if (pid < 1) {
        gone_ = true;
        return;
    }
    const long fd = pidfd_open(pid);
    if (fd >= 0) {
        pidfd_.reset(static_cast<int>(fd));  // pidfds are always close-on-exec
    } else if (errno == ESRCH) {
        gone_ = true;
    } else {
        started_ = Stat::read_starttime(proc_path_, pid);
        if (!started_) gone_ = true;
    }
}

bool Pin::same_start() const { return started_ && Stat::read_starttime(proc_path_, pid_) == started_; }

int Pin::send(int sig) const {
    ErrnoGuard keep;
    if (gone_) return ESRCH;
    if (pidfd_) return pidfd_send_signal(pidfd_.get(), sig) == 0 ? 0 : errno;
    if (!same_start()) return ESRCH;
    return ::kill(pid_, sig) == 0 ? 0 : errno;
}

bool Pin::alive() const {
    const int error = send(0);
    return error == 0 || error == EPERM;
}

void Pin::reap() const noexcept {
    ErrnoGuard keep;
    if (gone_) return;
    int status = 0;
    if (pidfd_) {
        siginfo_t info{};
        if (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd_.get()), &info, WEXITED | WNOHANG) == 0 ||
            errno != EINVAL)
            return;
        // A kernel with pidfds but without waiting on them: while the
        // pinned process still answers, it holds its PID (a zombie too).
        try {
            if (alive()) ::waitpid(pid_, &status, WNOHANG);
        } catch (const std::bad_alloc&) {
            // Not collected: the zombie stays for the caller's own wait.
        }
    } else {
        try {
            if (same_start()) ::waitpid(pid_, &status, WNOHANG);
        } catch (const std::bad_alloc&) {
        }
    }
}

}  // namespace Velmor::Proc

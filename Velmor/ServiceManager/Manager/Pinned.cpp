#include "Velmor/ServiceManager/Manager/Pinned.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "Velmor/Proc/Stat.hpp"
#include "Velmor/TimeHiRes.hpp"
#include "Velmor/detail/Deadline.hpp"
#include "Velmor/detail/Io.hpp"

namespace Velmor::ServiceManager::Manager {

namespace {

// The start time and state of whatever process has the PID now.
struct Look {
    std::uint64_t started;
    bool ended;  // a zombie, or dead
};
std::optional<Look> look(pid_t pid) {
    const auto line = detail::read_small_file("/proc/" + std::to_string(pid) + "/stat", 1023);
    if (!line) return std::nullopt;
    const auto started = Proc::Stat::starttime(*line);
    const auto parts = Proc::Stat::split(*line);
    const auto state = parts ? Proc::Stat::field(parts->rest, 0) : std::nullopt;
    if (!started || !state || state->empty()) return std::nullopt;
    return Look{*started, state->front() == 'Z' || state->front() == 'X'};
}

}  // namespace

Pinned::Pinned(pid_t pid) : pid_(pid) {
    if (pid < 2) return;
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        pidfd_.reset(static_cast<int>(fd));  // pidfds are always close-on-exec
        found_ = running();
        return;
    }
    // No such process, or a thread that leads no process: nothing to pin.
    if (errno == ESRCH || errno == EINVAL) return;
    if (const auto now = look(pid); now && !now->ended) {
        started_ = now->started;
        found_ = true;
    }
}

bool Pinned::running() const {
    if (pidfd_) {
        // The descriptor turns readable when the process has ended; a poll
        // that fails says nothing, and nothing counts as ended unseen.
        pollfd p{pidfd_.get(), POLLIN, 0};
        int n;
        do {
            n = ::poll(&p, 1, 0);
        } while (n < 0 && errno == EINTR);
        return n != 1;
    }
    if (!started_) return false;
    const auto now = look(pid_);
    return now && now->started == *started_ && !now->ended;
}

int Pinned::send(int sig) const {
    if (!found_) return ESRCH;
    if (pidfd_) return ::syscall(SYS_pidfd_send_signal, pidfd_.get(), sig, nullptr, 0) == 0 ? 0 : errno;
    if (!running()) return ESRCH;
    return ::kill(pid_, sig) == 0 ? 0 : errno;
}

bool Pinned::wait_ended(double seconds, double poll, const std::function<void()>& before_first_sleep) const {
    if (!running()) return true;
    if (before_first_sleep) before_first_sleep();
    const auto deadline = detail::Deadline::after(seconds);
    while (!deadline.passed()) {
        TimeHiRes::sleep(poll);
        if (!running()) return true;
    }
    return false;
}

}  // namespace Velmor::ServiceManager::Manager

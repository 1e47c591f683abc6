#include "Velmor/Kill/Single.hpp"

#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <ctime>

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/detail/Deadline.hpp"

namespace Velmor::Kill::Single {

namespace {

// Reaps pid when it has ended: its status, or none (-2 still running, -1 gone).
int try_reap(pid_t pid) {
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return status;
        if (r == 0) return -2;
        if (errno != EINTR) return -1;
    }
}

}  // namespace

int safekill_single_pid(pid_t pid, double timeout) {
    ErrnoGuard keep;
    if (pid < 2) return -1;
    if (int s = try_reap(pid); s != -2) return s;
    ::kill(pid, SIGTERM);
    const auto deadline = detail::Deadline::after(timeout);
    for (;;) {
        if (int s = try_reap(pid); s != -2) return s;
        if (deadline.passed()) break;
        const timespec step{0, 10'000'000};
        ::nanosleep(&step, nullptr);
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, 0);
        if (r == pid) return status;
        if (errno != EINTR) return -1;
    }
}

}  // namespace Velmor::Kill::Single

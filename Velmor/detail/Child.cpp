/*
 * Waits for a child or drains its pipe while a ChildGuard holds the pid; on a pending SIGTERM the
 * child is stopped before check_term ends the command.
 */
#include "Velmor/detail/Child.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "Velmor/detail/Io.hpp"
#include "Velmor/detail/Runtime.hpp"

namespace Velmor::detail {

int wait_child(pid_t pid, ChildStopper stop) {
    ChildGuard guard(pid, stop);
    int status = 0;
    for (;;) {
        if (term_pending()) {
            guard.stop(1);
            check_term();
        }
        const pid_t r = ::waitpid(pid, &status, 0);
        if (r == pid) break;
        if (r < 0 && errno == EINTR) continue;
        guard.release();
        return -1;
    }
    guard.release();
    return status;
}

ChildGuard::~ChildGuard() {
    if (pid_ > 0) stop(1);
}

int ChildGuard::stop(double timeout) {
    if (pid_ <= 0) return -1;
    const pid_t pid = pid_;
    // Cleared before stop_ runs, so the destructor cannot stop the same pid again after it was
    // reaped.
    pid_ = 0;
    return stop_(pid, timeout);
}

int read_to_end(int fd, ChildGuard& child, std::string& out) {
    if (!term_pending()) {
        const IoResult r = read_to_end(fd, out);
        // The inner read gives EINTR only with SIGTERM pending; it retries other interruptions
        // itself.
        if (r.error != EINTR) return r.error;
    }
    child.stop(1);
    check_term();
    return EINTR;  // not reached: SIGTERM is pending
}

}  // namespace Velmor::detail

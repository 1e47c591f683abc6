#include "Velmor/detail/Child.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "Velmor/Kill/Single.hpp"
#include "Velmor/detail/Runtime.hpp"

namespace Velmor::detail {

int wait_child(pid_t pid) {
    ChildGuard guard(pid);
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
    pid_ = 0;
    return Kill::Single::safekill_single_pid(pid, timeout);
}

int read_to_end(int fd, ChildGuard& child, std::string& out) {
    char buf[65536];
    for (;;) {
        if (term_pending()) {
            child.stop(1);
            check_term();
        }
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            out.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0) return 0;
        if (errno != EINTR) return errno;
    }
}

}  // namespace Velmor::detail

#include "Velmor/Run/Util.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Kill/Single.hpp"
#include "Velmor/Run/UniqueFd.hpp"
#include "Velmor/Runtime.hpp"

namespace Velmor::Run {

bool make_pipe(Pipe& out, int extra_flags) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | extra_flags) != 0) return false;
    out.read.reset(fds[0]);
    out.write.reset(fds[1]);
    return true;
}

bool set_non_blocking(int fd, bool on) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return false;
    const int want = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return want == flags || ::fcntl(fd, F_SETFL, want) == 0;
}

void write_stderr(std::string_view text) noexcept {
    ErrnoGuard keep;
    std::string line(text);
    if (line.empty() || line.back() != '\n') line += '\n';
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(2, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

double now() noexcept {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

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

ScopedSignal::ScopedSignal(int sig, void (*handler)(int)) : sig_(sig) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig_, &sa, &old_);
}

ScopedSignal::~ScopedSignal() { ::sigaction(sig_, &old_, nullptr); }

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

}  // namespace Velmor::Run

#include "Velmor/IO/Flush.hpp"

#include <cerrno>
#include <cmath>
#include <poll.h>
#include <string>
#include <time.h>
#include <unistd.h>

#include "Velmor/Autodie.hpp"
#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Exception.hpp"
#include "Velmor/detail/Runtime.hpp"

namespace Velmor::IO::Flush {

namespace {

double monotonic_now() {
    struct timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Waits until fd is writable.  false: interrupted (the caller writes again).
bool wait_writable(int fd, double timeout_seconds) {
    const bool unlimited = !(timeout_seconds > 0);
    const double deadline = monotonic_now() + (unlimited ? 0 : timeout_seconds);
    struct pollfd p {fd, POLLOUT, 0};
    int ms = -1;
    if (!unlimited) {
        double left = deadline - monotonic_now();
        ms = left > 0 ? static_cast<int>(std::ceil(left * 1000)) : 0;
    }
    int rc = ::poll(&p, 1, ms);
    if (rc > 0) return true;
    if (rc < 0) {
        if (errno == EINTR) {
            detail::check_term();
            return false;
        }
        throw Exception::create("Files::NotReady", Object{{"error", errno}});
    }
    auto e = Exception::create_raw("Timeout", "The file handle did not become ready for output within " +
                                                  std::to_string(timeout_seconds) + " seconds.");
    e.set("timeout", timeout_seconds);
    throw e;
}

}  // namespace

void write_all(int fd, double timeout_seconds, std::string_view buf) {
    ErrnoGuard keep;
    std::size_t offset = 0;
    while (offset < buf.size()) {
        ssize_t n = Autodie::SYS.write(fd, buf.data() + offset, buf.size() - offset);
        if (n > 0) {
            offset += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            detail::check_term();
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            wait_writable(fd, timeout_seconds);
            continue;
        }
        throw Exception::create("Files::WriteFailed",
                                Object{{"error", n < 0 ? errno : EIO}, {"length", buf.size() - offset}});
    }
}

}  // namespace Velmor::IO::Flush

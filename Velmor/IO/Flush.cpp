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
#include "Velmor/detail/Io.hpp"
#include "Velmor/detail/Deadline.hpp"

namespace Velmor::IO::Flush {

namespace {

// Waits until fd is writable.  false: interrupted (the caller writes again).
bool wait_writable(int fd, double timeout_seconds) {
    struct pollfd p {fd, POLLOUT, 0};
    int rc = ::poll(&p, 1, detail::Deadline::after_unless_zero(timeout_seconds).poll_ms());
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
        const auto r = detail::write_all(fd, buf.substr(offset), Autodie::SYS.write);
        offset += r.bytes;
        if (r.ok()) break;
        if (r.error == EINTR) {
            detail::check_term();
            continue;
        }
        if (r.error == EAGAIN || r.error == EWOULDBLOCK) {
            wait_writable(fd, timeout_seconds);
            continue;
        }
        throw Exception::create("Files::WriteFailed", Object{{"error", r.error}, {"length", buf.size() - offset}});
    }
}

}  // namespace Velmor::IO::Flush

/*
 * Serves a stored answer while it is fresh, and otherwise probes the daemon's socket and stores
 * the result with its time. A failed probe is kept as long as a successful one, so a daemon that
 * has just started is noticed only after the old answer expires.
 */
#include "Velmor/NSCD/Check.hpp"

#include <sys/socket.h>

#include <cerrno>

#include "Velmor/Debug.hpp"
#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Exception.hpp"
#include "Velmor/NSCD/Constants.hpp"
#include "Velmor/detail/WallClock.hpp"
#include "Velmor/detail/UniqueFd.hpp"
#include "Velmor/Socket/UNIX/Micro.hpp"

namespace Velmor::NSCD::Check {

namespace {

std::time_t g_last_check = 0;
int g_answer = 0;

// A non-blocking connect: a hung daemon with a full listen queue answers
// EAGAIN at once instead of stopping every user lookup.
int try_connect(const std::string& path) {
    detail::UniqueFd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!sock) {
        Debug::log_warn("The system could not create a UNIX socket: " + errno_text(errno));
        return 0;
    }
    std::string addr;
    try {
        addr = Socket::UNIX::Micro::micro_sockaddr_un(path);
    } catch (const std::exception&) {
        return 0;
    }
    int rc;
    // Only an interrupted call is repeated; other errors, such as a refused connection, end the
    // loop and give 0.
    while ((rc = ::connect(sock.get(), reinterpret_cast<const sockaddr*>(addr.data()),
                           static_cast<socklen_t>(addr.size()))) != 0 &&
           errno == EINTR) {
    }
    return rc == 0 ? 1 : 0;
}

}  // namespace

int nscd_is_running() {
    ErrnoGuard keep;
    const std::time_t t = detail::wall_seconds();
    // Zero means not asked yet. After a check at 1000 with a TTL of 600, calls up to 1599 reuse
    // the answer.
    if (g_last_check != 0 && g_last_check + CACHE_TTL > t) return g_answer;
    g_last_check = t;
    g_answer = try_connect(Constants::NSCD_SOCKET);
    return g_answer;
}

void _reset_for_tests() {
    g_last_check = 0;
    g_answer = 0;
}

}  // namespace Velmor::NSCD::Check

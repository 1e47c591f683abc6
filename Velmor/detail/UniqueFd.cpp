/*
 * Creates pipes whose ends are owned from the start and switches a descriptor's blocking mode.
 */
#include "Velmor/detail/UniqueFd.hpp"

#include <fcntl.h>

namespace Velmor::detail {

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
    // Skips the second system call when the flag already has the wanted state.
    return want == flags || ::fcntl(fd, F_SETFL, want) == 0;
}

}  // namespace Velmor::detail

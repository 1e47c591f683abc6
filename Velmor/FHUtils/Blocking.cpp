#include "Velmor/FHUtils/Blocking.hpp"

#include <fcntl.h>

#include "Velmor/Autodie.hpp"

namespace Velmor::FHUtils::Blocking {

namespace {

int change_nonblock(int fd, bool on) {
    int flags = Autodie::fcntl(fd, F_GETFL);
    int wanted = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    if (wanted != flags) Autodie::fcntl(fd, F_SETFL, wanted);
    return 1;
}

}  // namespace

int set_non_blocking(int fd) { return change_nonblock(fd, true); }
int set_blocking(int fd) { return change_nonblock(fd, false); }
int is_set_to_block(int fd) { return (Autodie::fcntl(fd, F_GETFL) & O_NONBLOCK) ? 0 : 1; }

}  // namespace Velmor::FHUtils::Blocking

#include "Velmor/FHUtils/Blocking.hpp"

#include <fcntl.h>

#include "Velmor/Autodie.hpp"
#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Exception.hpp"
#include "Velmor/detail/UniqueFd.hpp"

namespace Velmor::FHUtils::Blocking {

namespace {

int change_nonblock(int fd, bool on) {
    ErrnoGuard keep;
    if (!detail::set_non_blocking(fd, on)) throw Exception::create("Files::FcntlFailed", Object{{"error", errno}});
    return 1;
}

}  // namespace

int set_non_blocking(int fd) { return change_nonblock(fd, true); }
int set_blocking(int fd) { return change_nonblock(fd, false); }
int is_set_to_block(int fd) { return (Autodie::fcntl(fd, F_GETFL) & O_NONBLOCK) ? 0 : 1; }

}  // namespace Velmor::FHUtils::Blocking

/*
 * Probes with F_GETFD, which alters nothing on the descriptor; the stream overload reduces to the
 * number check and keeps errno too.
 */
#include "Velmor/FHUtils/OS.hpp"

#include <fcntl.h>

#include "Velmor/ErrnoGuard.hpp"

namespace Velmor::FHUtils::OS {

bool is_os_filehandle(int fd) noexcept {
    ErrnoGuard keep;
    return fd >= 0 && ::fcntl(fd, F_GETFD) != -1;
}

bool is_os_filehandle(std::FILE* stream) noexcept {
    ErrnoGuard keep;
    return stream != nullptr && is_os_filehandle(::fileno(stream));
}

}  // namespace Velmor::FHUtils::OS

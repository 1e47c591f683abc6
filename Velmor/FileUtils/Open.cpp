#include "Velmor/FileUtils/Open.hpp"

#include <fcntl.h>
#include <string>
#include <sys/stat.h>

#include "Velmor/Autodie.hpp"

namespace Velmor::FileUtils::Open {

UniqueFd sysopen_with_real_perms(std::string_view path, int flags, std::optional<mode_t> perms) {
    std::string p(path);
    flags |= O_CLOEXEC;
    if (!perms) return UniqueFd(Autodie::SYS.open(p.c_str(), flags, 0666));
    mode_t bits = *perms & 0777;
    mode_t old = ::umask(bits ^ 07777);
    int fd = Autodie::SYS.open(p.c_str(), flags, bits);
    int error = errno;
    ::umask(old);
    errno = error;
    return UniqueFd(fd);
}

}  // namespace Velmor::FileUtils::Open

#include "Velmor/FileUtils/Attr.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/detail/UniqueFd.hpp"

namespace Velmor::FileUtils::Attr {

Object get_file_or_fh_attributes(int fd) {
    ErrnoGuard keep;
    int flags = 0;
    if (fd < 0 || ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) flags = 0;
    return Object{{"IMMUTABLE", (flags & FS_IMMUTABLE_FL) ? 1 : 0},
                  {"APPEND_ONLY", (flags & FS_APPEND_FL) ? 1 : 0}};
}

Object get_file_or_fh_attributes(std::string_view path) {
    ErrnoGuard keep;
    // Only regular files and directories are opened: opening a device can
    // have effects of its own.
    struct stat st;
    std::string p(path);
    if (::stat(p.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
        return get_file_or_fh_attributes(-1);
    }
    // O_PATH descriptors refuse ioctl; a read-only, non-blocking open never
    // waits on a FIFO and works on immutable files.
    detail::UniqueFd fd(::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    return get_file_or_fh_attributes(fd.get());
}

}  // namespace Velmor::FileUtils::Attr

#include "Velmor/LoadFile/ReadFast.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

#include "Velmor/Autodie.hpp"
#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Exception.hpp"
#include "Velmor/LoadFile/detail.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/detail/Io.hpp"

namespace Velmor::LoadFile {

namespace detail {

Velmor::detail::UniqueFd open_regular(const std::string& path, struct stat& st) {
    // Regular files ignore O_NONBLOCK.
    Velmor::detail::UniqueFd fd(Autodie::SYS.open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0));
    if (!fd) return fd;
    if (::fstat(fd.get(), &st) != 0) return Velmor::detail::UniqueFd();
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return Velmor::detail::UniqueFd();
    }
    return fd;
}

ssize_t read_retrying(int fd, void* buf, std::size_t length) {
    const ssize_t n = Velmor::detail::read_some(fd, buf, length, Autodie::SYS.read);
    if (n < 0 && errno == EINTR) Velmor::detail::check_term();
    return n;
}

char* scratch() {
    // Reads of many small files (process table, PID files) reuse one
    // buffer instead of allocating READ_CHUNK bytes each time.
    static thread_local std::unique_ptr<char[]> buffer(new char[ReadFast::READ_CHUNK]);
    return buffer.get();
}

int append_to_eof(int fd, std::string& buf) {
    const auto r = Velmor::detail::read_to_end(fd, buf, Autodie::SYS.read);
    if (r.error == EINTR) Velmor::detail::check_term();
    errno = r.error;
    return r.ok() ? 0 : -1;
}

}  // namespace detail

namespace ReadFast {

namespace {

[[noreturn]] void read_failed(int error) {
    throw PlainError("The system failed to read from a file handle because of an error: " + errno_text(error));
}

}  // namespace

std::size_t read_fast(int fd, std::string& buf, std::size_t length, std::optional<std::size_t> offset) {
    ErrnoGuard keep;
    std::size_t at = offset.value_or(0);
    buf.resize(at + length);
    ssize_t n = detail::read_retrying(fd, buf.data() + at, length);
    if (n < 0) {
        int error = errno;
        buf.resize(at);
        read_failed(error);
    }
    buf.resize(at + static_cast<std::size_t>(n));
    return static_cast<std::size_t>(n);
}

void read_all_fast(int fd, std::string& buf) {
    ErrnoGuard keep;
    if (detail::append_to_eof(fd, buf) < 0) read_failed(errno);
}

}  // namespace ReadFast

}  // namespace Velmor::LoadFile

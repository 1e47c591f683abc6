#include "Velmor/detail/Io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>

#include "Velmor/detail/ErrnoGuard.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/detail/UniqueFd.hpp"

namespace Velmor::detail {

namespace {

// The one rule: an interrupted call goes again unless SIGTERM is pending.
bool retry_interrupted() noexcept { return errno == EINTR && !term_pending(); }

// Many small files (the process table, PID files) and pipes are read one
// after another: one chunk buffer per thread, never one per call.  Not
// cleared: only the bytes a read put there are ever looked at.
char* chunk_buffer() {
    static thread_local std::unique_ptr<char[]> chunk(new char[READ_APPEND_MAX]);
    return chunk.get();
}

}  // namespace

IoResult write_all(int fd, std::string_view data, WriteCall write) noexcept {
    ErrnoGuard keep;
    if (write == nullptr) write = ::write;
    IoResult r;
    while (r.bytes < data.size()) {
        const ssize_t n = write(fd, data.data() + r.bytes, data.size() - r.bytes);
        if (n > 0) {
            r.bytes += static_cast<std::size_t>(n);
        } else if (n == 0) {
            r.error = EIO;
            break;
        } else if (!retry_interrupted()) {
            r.error = errno;
            break;
        }
    }
    return r;
}

ssize_t read_some(int fd, void* buf, std::size_t length, ReadCall read) noexcept {
    if (read == nullptr) read = ::read;
    for (;;) {
        const ssize_t n = read(fd, buf, length);
        if (n >= 0 || !retry_interrupted()) return n;
    }
}

IoResult read_to_end(int fd, std::string& out, ReadCall read) noexcept {
    ErrnoGuard keep;
    IoResult r;
    try {
        // The rest of a regular file is read straight into `out`, without
        // the bytes passing through the chunk buffer; whatever the file grew
        // by since follows through the loop below.
        struct stat st {};
        off_t position = 0;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (position = ::lseek(fd, 0, SEEK_CUR)) >= 0 &&
            st.st_size > position) {
            const std::size_t at = out.size();
            const auto room = static_cast<std::size_t>(st.st_size - position);
            out.resize(at + room);
            std::size_t got = 0;
            while (got < room) {
                const ssize_t n = read_some(fd, out.data() + at + got, room - got, read);
                if (n <= 0) {
                    if (n < 0) r.error = errno;
                    break;
                }
                got += static_cast<std::size_t>(n);
            }
            out.resize(at + got);
            r.bytes += got;
            if (got < room) return r;
        }
        char* chunk = chunk_buffer();
        for (;;) {
            const ssize_t n = read_some(fd, chunk, READ_APPEND_MAX, read);
            if (n == 0) break;
            if (n < 0) {
                r.error = errno;
                break;
            }
            out.append(chunk, static_cast<std::size_t>(n));
            r.bytes += static_cast<std::size_t>(n);
        }
    } catch (const std::bad_alloc&) {
        r.error = ENOMEM;
    }
    return r;
}

ssize_t read_append(int fd, std::string& out, std::size_t length) {
    char* chunk = chunk_buffer();
    const ssize_t n = read_some(fd, chunk, std::min(length, READ_APPEND_MAX));
    if (n > 0) {
        ErrnoGuard keep;
        out.append(chunk, static_cast<std::size_t>(n));
    }
    return n;
}

void write_stderr(std::string_view text) noexcept {
    if (!text.empty() && text.back() == '\n') {
        write_all(STDERR_FILENO, text);
        return;
    }
    try {
        std::string line(text);
        line += '\n';
        write_all(STDERR_FILENO, line);
    } catch (const std::bad_alloc&) {
        write_all(STDERR_FILENO, text);
        write_all(STDERR_FILENO, "\n");
    }
}

std::optional<std::string> read_small_file(const std::string& path, std::size_t limit) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) return std::nullopt;
    // A FIFO or a device in the place of a small file (a PID file above
    // all) is no such file: refused on the open descriptor, before a read
    // can block or feed the caller what its writer likes.
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::string text(limit, '\0');
    std::size_t got = 0;
    while (got < limit) {
        const ssize_t n = read_some(fd.get(), text.data() + got, limit - got);
        if (n < 0 && errno == EINTR) check_term();
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    return text;
}

std::optional<std::string> read_first_line(const std::string& path, std::size_t limit) {
    auto text = read_small_file(path, limit);
    if (text) text->resize(std::min(text->find('\n'), text->size()));
    return text;
}

}  // namespace Velmor::detail

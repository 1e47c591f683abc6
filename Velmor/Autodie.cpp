#include "Velmor/Autodie.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Exception.hpp"
#include "Velmor/FileUtils/Attr.hpp"
#include "Velmor/Local.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/detail/Io.hpp"

namespace Velmor::Autodie {

namespace {

int sys_open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

// The one place where a failed call becomes an exception.  The caller's
// ErrnoGuard restores errno while the exception unwinds.
[[noreturn]] void fail(std::string_view type, Object params) { throw Exception::create(type, std::move(params)); }

int stat_exists(std::string_view path, bool follow) {
    ErrnoGuard keep;
    std::string p(path);
    struct stat st;
    int rc = follow ? ::stat(p.c_str(), &st) : ::lstat(p.c_str(), &st);
    if (rc == 0) return 1;
    if (errno == ENOENT) return 0;
    fail("Files::StatFailed", Object{{"error", errno}, {"path", p}});
}

std::size_t write_impl(int fd, std::string_view buf, std::optional<std::size_t> length,
                       std::optional<long long> offset) {
    ErrnoGuard keep;
    const long long size = static_cast<long long>(buf.size());
    long long start = 0;
    if (offset) {
        start = *offset < 0 ? size + *offset : *offset;
        if (start < 0 || start > size) throw PlainError("syswrite: offset outside the buffer");
    }
    std::size_t count = buf.size() - static_cast<std::size_t>(start);
    if (length && *length < count) count = *length;
    for (;;) {
        ssize_t n = SYS.write(fd, buf.data() + start, count);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno == EINTR && !_SYSWRITE_FAIL_EINTR) {
            detail::check_term();
            continue;
        }
        fail("Files::WriteFailed", Object{{"error", errno}, {"length", count}});
    }
}

}  // namespace

SysCalls real_syscalls() noexcept {
    return SysCalls{sys_open, ::read, ::write, ::fsync, ::rename, ::link, ::unlink};
}

int exists(std::string_view path) { return stat_exists(path, true); }
int exists_nofollow(std::string_view path) { return stat_exists(path, false); }

int fcntl(int fd, int cmd, long arg) {
    ErrnoGuard keep;
    int rc = ::fcntl(fd, cmd, arg);
    if (rc == -1) fail("Files::FcntlFailed", Object{{"error", errno}});
    return rc;
}

detail::UniqueFd open(std::string_view mode, std::string_view path) {
    ErrnoGuard keep;
    int flags;
    if (mode == "<") flags = O_RDONLY;
    else if (mode == ">") flags = O_WRONLY | O_CREAT | O_TRUNC;
    else if (mode == ">>") flags = O_WRONLY | O_APPEND | O_CREAT;
    else if (mode == "+<") flags = O_RDWR;
    else if (mode == "+>") flags = O_RDWR | O_CREAT | O_TRUNC;
    else if (mode == "+>>") flags = O_RDWR | O_APPEND | O_CREAT;
    else if (mode.empty()) throw PlainError("open: a mode is required");
    else throw PlainError("open: unknown mode “" + std::string(mode) + "”");
    std::string p(path);
    int fd = SYS.open(p.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0) return detail::UniqueFd(fd);
    int error = errno;
    Object attrs = FileUtils::Attr::get_file_or_fh_attributes(p);
    fail("Files::OpenFailed", Object{{"mode", std::string(mode)},
                                     {"path", p},
                                     {"error", error},
                                     {"immutable", attrs["IMMUTABLE"]},
                                     {"append_only", attrs["APPEND_ONLY"]}});
}

int print(int fd, std::initializer_list<std::string_view> items) {
    ErrnoGuard keep;
    std::string all;
    for (auto item : items) all.append(item);
    // One buffer, written fully: the result of each write decides, never
    // errno left over from somewhere else.
    std::size_t done = 0;
    try {
        while (done < all.size()) {
            std::size_t n = write_impl(fd, all, std::nullopt, static_cast<long long>(done));
            if (n == 0) fail("Files::WriteFailed", Object{{"error", EIO}, {"length", all.size()}});
            done += n;
        }
    } catch (const Exception& e) {
        // Report the whole length of the items, as callers expect.
        Object params = e.metadata();
        params["length"] = all.size();
        fail("Files::WriteFailed", std::move(params));
    }
    return 1;
}

int print(std::initializer_list<std::string_view> items) {
    std::fflush(stdout);  // what the stream holds comes first
    return print(STDOUT_FILENO, items);
}

int rename(std::string_view old_path, std::string_view new_path) {
    ErrnoGuard keep;
    std::string o(old_path), n(new_path);
    if (SYS.rename(o.c_str(), n.c_str()) != 0) {
        fail("Files::RenameFailed", Object{{"error", errno}, {"old_name", o}, {"new_name", n}});
    }
    return 1;
}

off_t seek(int fd, off_t position, int whence) {
    ErrnoGuard keep;
    off_t rc = ::lseek(fd, position, whence);
    if (rc == static_cast<off_t>(-1)) {
        fail("Files::SeekFailed",
             Object{{"handle", fd}, {"error", errno}, {"whence", whence}, {"position", static_cast<long long>(position)}});
    }
    return rc;
}

int truncate(int fd, off_t length) {
    ErrnoGuard keep;
    if (::ftruncate(fd, length) != 0) {
        fail("Files::TruncateFailed", Object{{"error", errno}, {"length", static_cast<long long>(length)}});
    }
    return 1;
}

int truncate(std::string_view path, off_t length) {
    ErrnoGuard keep;
    if (::truncate(std::string(path).c_str(), length) != 0) {
        fail("Files::TruncateFailed",
             Object{{"error", errno}, {"length", static_cast<long long>(length)}, {"path", std::string(path)}});
    }
    return 1;
}

std::size_t syswrite_sigguard(int fd, std::string_view buf, std::optional<std::size_t> length,
                              std::optional<long long> offset) {
    return write_impl(fd, buf, length, offset);
}

std::size_t syswrite(int fd, std::string_view buf, std::optional<std::size_t> length,
                     std::optional<long long> offset) {
    Local fail_eintr(_SYSWRITE_FAIL_EINTR, true);
    return write_impl(fd, buf, length, offset);
}

std::size_t sysread_sigguard(int fd, std::string& buf, std::size_t length, std::optional<std::size_t> offset) {
    ErrnoGuard keep;
    std::size_t at = offset.value_or(buf.size());
    buf.resize(at + length);
    const ssize_t n = detail::read_some(fd, buf.data() + at, length, SYS.read);
    if (n >= 0) {
        buf.resize(at + static_cast<std::size_t>(n));
        return static_cast<std::size_t>(n);
    }
    const int error = errno;
    buf.resize(at);
    if (error == EINTR) detail::check_term();
    fail("Files::ReadFailed", Object{{"error", error}, {"length", length}});
}

int fsync(int fd, std::size_t length) {
    ErrnoGuard keep;
    if (SYS.fsync(fd) != 0) fail("Files::WriteFailed", Object{{"error", errno}, {"length", length}});
    return 1;
}

int link(std::string_view old_path, std::string_view new_path) {
    ErrnoGuard keep;
    std::string o(old_path), n(new_path);
    if (SYS.link(o.c_str(), n.c_str()) != 0) {
        fail("Files::LinkFailed", Object{{"error", errno}, {"old_name", o}, {"new_name", n}});
    }
    return 1;
}

int unlink_if_exists(std::string_view path) {
    ErrnoGuard keep;
    std::string p(path);
    if (SYS.unlink(p.c_str()) == 0) return 1;
    if (errno == ENOENT) return 0;
    fail("Files::UnlinkFailed", Object{{"error", errno}, {"path", p}});
}

}  // namespace Velmor::Autodie

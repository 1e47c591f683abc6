// Velmor::Autodie: file operations that never fail quietly.
//
// Each wrapper performs one system operation; on failure it throws the
// catalogue's exception for it (Files::OpenFailed, Files::WriteFailed ...)
// with the parameter "error" holding the error number of the failed call,
// plus the operands that explain it (path, length ...).  Every wrapper keeps
// the caller's errno: a call, successful or not, leaves errno as it found
// it.  Success is judged by return values alone.
//
// The system calls go through the table SYS, so that tests can make any
// single step fail (Velmor::Local over one member).  Descriptors opened here
// are close-on-exec and owned by the returned detail::UniqueFd.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "Velmor/detail/UniqueFd.hpp"

namespace Velmor::Autodie {

inline constexpr int _ENOENT = 2;
inline constexpr int _EEXIST = 17;
inline constexpr int _EINTR = 4;

/// While true (scoped, through Velmor::Local), syswrite_sigguard throws on
/// an interrupted write instead of repeating it.
inline bool _SYSWRITE_FAIL_EINTR = false;

/// The system calls behind the wrappers.  Tests replace single members.
struct SysCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*read)(int fd, void* buf, size_t len);
    ssize_t (*write)(int fd, const void* buf, size_t len);
    int (*fsync)(int fd);
    int (*rename)(const char* from, const char* to);
    int (*link)(const char* from, const char* to);
    int (*unlink)(const char* path);
};
/// The real calls.
SysCalls real_syscalls() noexcept;
inline SysCalls SYS = real_syscalls();

/// 1 when path exists (following links), 0 when it does not (ENOENT);
/// throws Files::StatFailed (error, path) for any other failure.
int exists(std::string_view path);
/// As exists(), not following a final symbolic link.
int exists_nofollow(std::string_view path);

/// fcntl(2); returns its result.  Throws Files::FcntlFailed (error) on -1.
int fcntl(int fd, int cmd, long arg = 0);

/// Opens a file.  mode is "<" (read), ">" (write, create, truncate), ">>"
/// (append, create), "+<" (read-write), "+>" (read-write, create,
/// truncate) or "+>>" (read-append, create).  New files get 0666 less the
/// umask.  An empty or unknown mode throws PlainError before the file
/// system is touched.  Failure throws Files::OpenFailed (mode, path, error,
/// immutable, append_only: the file's attribute flags).
[[nodiscard]] detail::UniqueFd open(std::string_view mode, std::string_view path);

/// Writes all items to fd (standard output when no fd is given); returns 1.
/// Throws Files::WriteFailed (length: the sum of the items' lengths, error).
int print(int fd, std::initializer_list<std::string_view> items);
int print(std::initializer_list<std::string_view> items);

/// rename(2); returns 1.  Throws Files::RenameFailed (error, old_name, new_name).
int rename(std::string_view old_path, std::string_view new_path);

/// lseek(2); returns the new position.  Throws Files::SeekFailed
/// (handle, error, whence, position).
off_t seek(int fd, off_t position, int whence);

/// ftruncate(2) / truncate(2); returns 1.  Throws Files::TruncateFailed
/// (error, length).
int truncate(int fd, off_t length);
int truncate(std::string_view path, off_t length);

/// One write(2) of buf, from offset (negative: counted from the end) for up
/// to length bytes; returns the count written.  An interrupted write is
/// repeated (unless _SYSWRITE_FAIL_EINTR).  Throws Files::WriteFailed
/// (error, length: the bytes that were to be written).  An offset outside
/// the buffer throws PlainError.
std::size_t syswrite_sigguard(int fd, std::string_view buf, std::optional<std::size_t> length = std::nullopt,
                              std::optional<long long> offset = std::nullopt);
/// As syswrite_sigguard, but an interrupted write throws (error EINTR).
std::size_t syswrite(int fd, std::string_view buf, std::optional<std::size_t> length = std::nullopt,
                     std::optional<long long> offset = std::nullopt);

/// One read(2) of up to length bytes into buf at offset (default: the
/// buffer's end; the buffer grows or shrinks to end at the bytes read);
/// returns the count (0 at end of file).  Interrupted reads are repeated.
/// Throws Files::ReadFailed (error, length).
std::size_t sysread_sigguard(int fd, std::string& buf, std::size_t length,
                             std::optional<std::size_t> offset = std::nullopt);

/// fsync(2); returns 1.  Throws Files::WriteFailed (error, length: the
/// bytes written that may not be on disk).
int fsync(int fd, std::size_t length = 0);

/// link(2) (hard link); returns 1.  Throws Files::LinkFailed (error,
/// old_name, new_name), also when new_path exists (EEXIST).
int link(std::string_view old_path, std::string_view new_path);

/// Removes path: 1 when it was removed, 0 when it did not exist.  Throws
/// Files::UnlinkFailed (error, path) on any other failure.
int unlink_if_exists(std::string_view path);

}  // namespace Velmor::Autodie

// Velmor::detail descriptor I/O: the loops that write everything, read to
// the end and read a first line, each the one place for its kind.
//
// One rule for interruption in all of them: a call interrupted by a signal
// (EINTR) is repeated, unless SIGTERM is pending; then the loop stops and
// reports EINTR, so that a write to a stuck pipe or a read from a silent
// one never outlives SIGTERM.  The low-level loops never throw: a caller
// that may end the command follows an EINTR with check_term().
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Velmor::detail {

/// The read(2) and write(2) a loop uses: the real calls, or a test's stand-in.
using ReadCall = ssize_t (*)(int fd, void* buf, std::size_t length);
using WriteCall = ssize_t (*)(int fd, const void* buf, std::size_t length);

/// What a loop got done: the bytes moved, and 0 or the error number that
/// stopped it (EINTR: SIGTERM is pending; EAGAIN: a non-blocking descriptor
/// is full or empty, call again with the rest once it is ready).
struct IoResult {
    std::size_t bytes = 0;
    int error = 0;
    bool ok() const noexcept { return error == 0; }
};

/// Writes all of `data` to `fd`, going on after partial writes.  A write
/// that returns 0 stops with EIO (it never spins); errno is kept.
IoResult write_all(int fd, std::string_view data, WriteCall write = nullptr) noexcept;

/// One read(2) of at most `length` bytes, repeated when interrupted (the
/// rule above).  Returns what read(2) returned: -1 with errno on failure,
/// 0 at the end of the data.
ssize_t read_some(int fd, void* buf, std::size_t length, ReadCall read = nullptr) noexcept;

/// Appends everything up to the end of the data to `out`; `out` keeps what
/// was read when it fails.  errno is kept.
IoResult read_to_end(int fd, std::string& out, ReadCall read = nullptr) noexcept;

/// The largest read of read_append.
inline constexpr std::size_t READ_APPEND_MAX = 131072;

/// One read of at most `length` bytes (at most READ_APPEND_MAX), as
/// read_some, appended to `out`: returns what read(2) returned, -1 with
/// errno (EAGAIN, EINTR with SIGTERM pending ...) and `out` unchanged on
/// failure.  The bytes land in a buffer of this thread first, so that `out`
/// grows by what was read only (no room made, and cleared, for a whole
/// chunk on every read).
ssize_t read_append(int fd, std::string& out, std::size_t length = READ_APPEND_MAX);

/// Writes "text\n" (the line break only when missing) to descriptor 2
/// directly, without the warning handler.  A failing write drops the rest
/// silently: there is nowhere to say so.
void write_stderr(std::string_view text) noexcept;

/// At most `limit` bytes from the start of the file at `path` (a PID file,
/// a file of /proc).  Opened non-blocking, so that a FIFO put at the path
/// never blocks the open; anything but a regular file is refused.  None
/// when the file cannot be opened or read, or is no regular file; SIGTERM
/// during the read ends the command (143).
std::optional<std::string> read_small_file(const std::string& path, std::size_t limit);

/// The first line of the file at `path`, without its line end (all of it
/// when there is none), from its first `limit` bytes; fails as
/// read_small_file.
std::optional<std::string> read_first_line(const std::string& path, std::size_t limit = 4096);

}  // namespace Velmor::detail

// Velmor::detail descriptor I/O: the loops that write everything and read
// to the end, each the one place for its kind.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Velmor::detail {

/// Writes "text\n" to descriptor 2 directly (no warning handler); errno
/// kept.  A failing write drops the rest silently (there is nowhere to say so).
void write_stderr(std::string_view text) noexcept;

/// The first line of the file at `path`, without its line end (all of it
/// when there is none), at most `limit` bytes.  None when the file cannot
/// be opened or read; SIGTERM during the read ends the command (143).
std::optional<std::string> read_first_line(const std::string& path, std::size_t limit = 4096);

}  // namespace Velmor::detail

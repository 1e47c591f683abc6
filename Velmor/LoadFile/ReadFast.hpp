// Velmor::LoadFile::ReadFast: raw reads that repeat interrupted calls.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace Velmor::LoadFile::ReadFast {

/// Bytes per read when reading to end of file.
inline constexpr std::size_t READ_CHUNK = 262144;

/// One read(2) of up to length bytes into buf at offset (default 0; the
/// buffer is padded with NULs up to the offset and ends at the bytes read);
/// returns the count, 0 at end of file.  EINTR is repeated (after the
/// SIGTERM check); any other failure throws PlainError with the error.
std::size_t read_fast(int fd, std::string& buf, std::size_t length, std::optional<std::size_t> offset = std::nullopt);

/// Appends everything up to end of file to buf, READ_CHUNK at a time.
/// Throws as read_fast.
void read_all_fast(int fd, std::string& buf);

}  // namespace Velmor::LoadFile::ReadFast

// Velmor::LoadFile: whole-file readers.
//
// Two families: load* throw typed exceptions (Files::OpenFailed,
// Files::SeekFailed, Files::ReadFailed with path and error); loadfile* and
// friends answer nothing on any failure and say nothing.  Only regular
// files are read: a directory fails with EISDIR, a FIFO, device or socket
// with EINVAL, and such paths are opened non-blocking so that a FIFO
// without a writer never blocks the caller.  Contents are bytes.  No
// descriptor is left open; errno is kept.
//
// Whole files are read with few calls: one READ_CHUNK read, then for
// larger regular files one read of the file's size, then READ_CHUNK reads
// to end of file.  The _r forms are the same functions (C++ moves the
// content instead of copying it).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace Velmor::LoadFile {

/// The content of path from offset (SEEK_SET) for up to length bytes (all
/// when none).  A missing file throws Files::OpenFailed (error ENOENT).
std::string load(std::string_view path, off_t offset = 0, std::optional<std::size_t> length = std::nullopt);
std::string load_r(std::string_view path, off_t offset = 0, std::optional<std::size_t> length = std::nullopt);
/// As load, but a missing file gives nothing.  Other failures throw.
std::optional<std::string> load_if_exists(std::string_view path, off_t offset = 0,
                                          std::optional<std::size_t> length = std::nullopt);
std::optional<std::string> load_r_if_exists(std::string_view path, off_t offset = 0,
                                            std::optional<std::size_t> length = std::nullopt);

struct LoadfileOptions {
    /// Binary mode: bytes are bytes anyway; kept for callers that ask.
    bool binmode = false;
};

/// The whole content, or nothing on any failure.
std::optional<std::string> loadfile(std::string_view path, const LoadfileOptions& options = {});
std::optional<std::string> loadfile_r(std::string_view path, const LoadfileOptions& options = {});
std::optional<std::string> loadbinfile(std::string_view path);
/// The lines, each with its line end (the last may have none), or nothing.
std::optional<std::vector<std::string>> loadfileasarrayref(std::string_view path);
/// Writes the content of path to fd; nothing when it cannot be read.
/// Never throws: output that cannot be written is dropped.
void slurpfile(int fd, std::string_view path);

}  // namespace Velmor::LoadFile

// Velmor::FileUtils::Write: whole files that no reader ever sees partial.
//
// The content goes to a new temporary file in the target's directory: its
// name starts with a dot, it is created exclusively with exactly the
// requested permissions, written completely and fsync()ed.  Only then is it
// put in place, by one hard link (write: create only) or one rename
// (overwrite: replace), and the directory is synced.  Any failure before
// that leaves the target as it was and removes the temporary file; readers
// see the old file or the complete new one, also after a crash.
//
// A symbolic link at the target is followed to its final target, which is
// written; the link stays.  The returned descriptor (close-on-exec) still
// refers to the new file.  SIGXFSZ is ignored while writing, so a file-size
// limit is a Files::WriteFailed (EFBIG), not a killed process.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <sys/types.h>

#include "Velmor/detail/Replace.hpp"
#include "Velmor/detail/UniqueFd.hpp"

namespace Velmor::FileUtils::Write {

inline constexpr int MAX_TMPFILE_CREATE_ATTEMPTS = detail::TEMPORARY_NAME_ATTEMPTS;
inline constexpr int Errno_EEXIST = 17;
inline constexpr mode_t DEFAULT_PERMS = 0600;

/// The options form of the permissions argument: the file gets 0600.
struct Options {
    /// Called with the temporary file's descriptor after the content is
    /// written, before the file is put in place; a throw aborts the write.
    std::function<void(int fd)> before_installation;
};

/// The source of the random part of temporary names (below 99999999).
/// Empty: a generator seeded from the kernel.  Tests set it to force
/// collisions.
inline std::function<std::uint32_t()> random_source;

/// Creates path with content; throws when anything exists at path
/// (Files::LinkFailed, EEXIST), leaving it untouched.  Other failures:
/// Files::OpenFailed, Files::WriteFailed, Files::TempFileFailed (raw).
[[nodiscard]] detail::UniqueFd write(std::string_view path, std::string_view content, mode_t perms = DEFAULT_PERMS);
[[nodiscard]] detail::UniqueFd write(std::string_view path, std::string_view content, const Options& options);

/// Replaces whatever is at path with content (one rename).  Throws as
/// write(), Files::RenameFailed for the last step; the old file then stays.
[[nodiscard]] detail::UniqueFd overwrite(std::string_view path, std::string_view content, mode_t perms = DEFAULT_PERMS);
[[nodiscard]] detail::UniqueFd overwrite(std::string_view path, std::string_view content, const Options& options);

/// overwrite() that never throws: true on success; on failure one warning
/// (Velmor::Debug::log_warn with the exception text) and false.
bool overwrite_no_exceptions(std::string_view path, std::string_view content, mode_t perms = DEFAULT_PERMS);
bool overwrite_no_exceptions(std::string_view path, std::string_view content, const Options& options);

/// Rewrites the file open read-write on fd in place: seek to 0, write
/// content, cut the file at its end.  Returns 1; throws the Autodie
/// exceptions.  Readers can see it partial: only for private files.
int write_fh(int fd, std::string_view content);

}  // namespace Velmor::FileUtils::Write

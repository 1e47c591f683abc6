// Velmor::detail private directories: a directory the command writes into
// (as root above all) is used only when it is a real directory, not a link,
// that the effective user owns and nobody else can write.  Files in it are
// reached relative to its open descriptor, never through a link, and a file
// is written only when it is a plain file of the effective user with no
// second name (a hard link elsewhere would be written through).
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "Velmor/detail/UniqueFd.hpp"

namespace Velmor::detail {

/// The directory at `path`, opened, when it is private; else an invalid
/// descriptor and `why` says what is wrong with it.  Never fails otherwise.
UniqueFd open_private_dir(const std::string& path, std::string& why);

/// `name` in the private directory `dirfd`, opened write-only with `flags`
/// added (O_CREAT with `mode`, O_APPEND ...), never through a link and never
/// blocking on a FIFO: only a plain file of the effective user with one
/// link; else an invalid descriptor, `why` set, the file left as it was.
UniqueFd open_own_file_at(int dirfd, const std::string& name, int flags, mode_t mode, std::string& why);

/// Replaces `name` in the private directory `dirfd` whole with `content`:
/// a dot-prefixed temporary file created exclusively with `mode`, written,
/// fsync()ed and renamed over it, the directory synced.  A file in place
/// that open_own_file_at would refuse is left as it was.  True on success;
/// else false with `why` set.
bool replace_own_file_at(int dirfd, const std::string& name, std::string_view content, mode_t mode,
                         std::string& why);

}  // namespace Velmor::detail

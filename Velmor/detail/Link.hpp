// Velmor::detail symbolic links: the one reader of a link's target, and the
// path of the running program.
#pragma once

#include <optional>
#include <string>

namespace Velmor::detail {

/// The target of the symbolic link at `path`, whatever its length: the
/// buffer grows until the target fits, so a target is never cut short.
/// None, with errno set, when it cannot be read (EINVAL: no link; ENOENT:
/// nothing there; ENAMETOOLONG: a target of more than 64 KiB ...).
std::optional<std::string> read_link(const std::string& path);

/// The path of the running program (/proc/self/exe), read once a process;
/// empty when it cannot be read (no /proc).  errno kept.
const std::string& program_path();

}  // namespace Velmor::detail

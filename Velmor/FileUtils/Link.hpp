// Velmor::FileUtils::Link: unlinking without complaint, hard links with a
// copying fall-back, replacing a symbolic link, and finding the first
// symbolic link along a path.  None of these throws; failures are warnings.
#pragma once

#include <optional>
#include <string>

namespace Velmor::FileUtils::Link {

/// True when nothing is at the path (not even a dangling link) or it was
/// removed; false (with a warning naming the path and the error) otherwise.
bool safeunlink(const std::string& path);

/// True when `destination` now holds `source`: a hard link, or, where a hard
/// link is impossible (another file system, links refused), a complete copy
/// with the source's mode, owner and times, put in place by one rename.
/// False for an empty or missing source, an empty destination, a source the
/// effective user may not access at all, or a failed copy (nothing is left
/// behind but what was at the destination before).
bool safelink(const std::string& source, const std::string& destination);

/// True when `link_path` is (or now is) a symbolic link to `target`.  A new
/// link is made under a temporary name and renamed over the path, so that
/// the path never goes missing; anything but a symbolic link at the path is
/// left alone (false).
bool forced_symlink(const std::string& target, const std::string& link_path);

/// The first leading part of the path that is a symbolic link ("/a/b" of
/// "/a/b/c"); nullopt when there is none or a part does not exist.  A
/// relative path is walked from ".".
std::optional<std::string> find_symlink_in_path(const std::string& path);

}  // namespace Velmor::FileUtils::Link

// Velmor::SafeFile: closing a file that is held under a lock, a module of
// the panel's installation that the command loads by name.
//
// The lock is a Velmor::FileUtils::Flock on a second descriptor of the same
// open file description, so closing the handle first leaves the lock in
// force until the lock object goes.  The callback runs while the lock is
// still held: whatever it writes is never interleaved with another locker.
//
// The module registers the entry "safeclose" (type SafeClose).
#pragma once

#include <functional>
#include <optional>

#include "Velmor/detail/UniqueFd.hpp"
#include "Velmor/FileUtils/Flock.hpp"

namespace Velmor::SafeFile {

inline constexpr const char* MODULE = "Velmor::SafeFile";

using SafeClose =
    std::function<int(detail::UniqueFd& fh, std::optional<FileUtils::Flock>& lock, const std::function<void()>& callback)>;

/// Runs the callback (when given), closes fh, then releases and closes the
/// lock.  1 when the handle closed cleanly, 0 when its close failed (a
/// warning).  A throwing callback still closes both, then rethrows.
int safeclose(detail::UniqueFd& fh, std::optional<FileUtils::Flock>& lock, const std::function<void()>& callback);

}  // namespace Velmor::SafeFile

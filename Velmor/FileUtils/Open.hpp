// Velmor::FileUtils::Open: opening files with exactly the permissions asked.
//
// The umask is set to the complement of the requested bits for the length
// of the open, so a new file gets exactly those bits whatever the process's
// umask; the old umask is back before the call returns.  The umask is
// process-wide: the command has one thread.  An existing file keeps its own
// permissions.  Every descriptor is opened close-on-exec.
#pragma once

#include <optional>
#include <string_view>
#include <sys/types.h>

#include "Velmor/UniqueFd.hpp"

namespace Velmor::FileUtils::Open {

/// Opens path with the open(2) flags (O_CLOEXEC is always added).  With
/// perms, a created file gets exactly perms & 0777; without, 0666 less the
/// umask.  Fails quietly: an invalid descriptor with errno set.
[[nodiscard]] UniqueFd sysopen_with_real_perms(std::string_view path, int flags,
                                               std::optional<mode_t> perms = std::nullopt);

}  // namespace Velmor::FileUtils::Open

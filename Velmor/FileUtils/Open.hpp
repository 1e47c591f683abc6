// Velmor::FileUtils::Open: opening a file so that, when the call creates it,
// it gets exactly the requested permission bits whatever the umask is.
//
// The umask is process-wide: for the length of the open it is set to the
// complement of the permissions and then restored, also when the open fails.
// The command is single-threaded.  Every descriptor is close-on-exec.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "Velmor/detail/UniqueFd.hpp"

namespace Velmor::FileUtils::Open {

/// Open flags: a number, or flag names of Velmor::Fcntl::Constants joined by
/// "|" ("O_WRONLY|O_APPEND|O_CREAT"; a text is recognised by its first
/// character, "O").
struct Mode {
    Mode(int flags) : flags_(flags) {}  // NOLINT: implicit on purpose
    Mode(const char* names) : names_(names) {}
    Mode(std::string names) : names_(std::move(names)) {}
    Mode(std::string_view names) : names_(names) {}
    /// The numeric flags; throws PlainError for a name that is no constant
    /// (a text that is not flag names at all included).
    int flags() const;

  private:
    std::optional<int> flags_;
    std::string names_;
};

/// Opens `path` into `slot` (O_CLOEXEC always added).  With `perms`, a file
/// that the call creates has exactly perms & 0777; without, 0666 less the
/// umask.  An existing file keeps its permissions.  Returns true on success;
/// false with errno set on failure (the slot is left empty).
[[nodiscard]] bool sysopen_with_real_perms(detail::UniqueFd& slot, const std::string& path, const Mode& mode,
                                           std::optional<mode_t> perms = std::nullopt);

}  // namespace Velmor::FileUtils::Open

// Velmor::detail atomic replacement: the one temporary-name scheme and the
// one "make beside, rename over, sync the directory" sequence, so that
// readers of a path see the old thing or the complete new one, never a
// missing or partial one, also after a crash.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace Velmor::detail {

/// The temporary name beside `target`, in the same directory:
/// "<dir>/.tmp.<6 digits>.<name>".  The leading dot keeps it out of globs
/// and listings; `random` (below 99999999) picks the digits.  Never fails.
std::string temporary_name_beside(std::string_view target, std::uint32_t random);

/// fsync()s the directory that holds `path`, so that a rename into it
/// survives a crash.  Returns 0, or the error number when the directory
/// cannot be opened or synced (the rename stands, but may not survive a
/// crash); errno kept.
[[nodiscard]] int sync_directory_of(std::string_view path) noexcept;

/// How many temporary names replace_atomically tries before it gives up.
inline constexpr int TEMPORARY_NAME_ATTEMPTS = 1024;

/// The steps of replace_atomically a caller may choose.
struct ReplaceSteps {
    /// The random part of each temporary name (below 99999999); the
    /// process's random source when empty.
    std::function<std::uint32_t()> random;
    /// Puts the made temporary name in place; rename(2) over the target
    /// when empty.  Returns 0 or an error number, or throws; on any
    /// failure the temporary name is removed.  A step that links the new
    /// file in place removes the temporary name itself.
    std::function<int(const std::string& temp, const std::string& target)> install;
    /// Removes a temporary name after a failed install; unlink(2) when
    /// empty.
    std::function<void(const std::string& temp)> remove;
    /// Makes the new name survive a crash: 0 or an error number;
    /// sync_directory_of(target) when empty.
    std::function<int(const std::string& target)> sync;
};

/// What replace_atomically did: 0, or the error number of the failed step.
struct Replacement {
    enum class Step { None, Name, Make, Install, Sync };
    int error = 0;
    /// The failed step: Name when every temporary name tried was taken.
    Step failed = Step::None;
    /// The last temporary name tried.
    std::string temp;
};

/// Puts a new `target` in place atomically: `make(temp)` creates it under
/// a fresh temporary name beside the target (a complete, fsync()ed file, a
/// symbolic link ...) and returns 0, EEXIST to ask for another name, or
/// another error number (a failing `make`, also one that throws, removes
/// what it created); then the install step (one rename(2) over the target)
/// and a sync of the directory.  A failed install removes the temporary
/// name and leaves the target untouched; a failed sync leaves the new
/// target in place.  errno kept.
Replacement replace_atomically(const std::string& target, const std::function<int(const std::string& temp)>& make,
                               const ReplaceSteps& steps);

/// The same with the default steps: 0, or the error number of the failed
/// step.
int replace_atomically(const std::string& target, const std::function<int(const std::string& temp)>& make);

}  // namespace Velmor::detail

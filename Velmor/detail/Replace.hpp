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

/// A random number below 99999999 for temporary_name_beside, from a
/// generator seeded by the kernel.  Never fails.
std::uint32_t temporary_name_random();

/// fsync()s the directory that holds `path`, so that a rename into it
/// survives a crash.  Returns 0, or the error number when the directory
/// cannot be opened or synced (the rename stands, but may not survive a
/// crash); errno kept.
[[nodiscard]] int sync_directory_of(std::string_view path) noexcept;

/// Puts a new `target` in place atomically: `make(temp)` creates it under
/// a fresh temporary name beside the target (a complete, fsync()ed file, a
/// symbolic link ...) and returns 0, EEXIST to ask for another name, or
/// another error number (a failing `make` removes what it created); then one
/// rename(2) over the target and a sync of the directory.  Returns 0, or
/// the error number of the failed step (a failed rename removes the
/// temporary name and leaves the target untouched; a failed sync leaves
/// the new target in place).  errno kept.
int replace_atomically(const std::string& target, const std::function<int(const std::string& temp)>& make);

}  // namespace Velmor::detail

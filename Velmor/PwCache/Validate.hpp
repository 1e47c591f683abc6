// Velmor::PwCache::Validate: whether an entry read from elsewhere (the
// disk cache) still matches the password files, removing a user's cached
// forms, and a one-line rendering for debug logs.
#pragma once

#include <string>
#include <string_view>

#include "Velmor/PwCache.hpp"
#include "Velmor/Value.hpp"

namespace Velmor::PwCache::Validate {

/// 1 when the entry holds a whole record and both its times are non-zero
/// and equal the files' current times (the shadow file's only where this
/// process may read it, else 0); the memory cache then holds it.  Else 0.
int validate(const std::string& key, const PwEntry& entry);

/// Removes the cached forms of a user: kind "user" (or 0) for a name,
/// "uid" (or 2) for a user ID.  The memory entry of the key, and the disk
/// cache's files for it; nothing outside the cache's own directory.
void invalidate(std::string_view kind, std::string_view value);

/// One line of text for a debug log; the password field is masked.
std::string dump_rec(const PwEntry& entry);

}  // namespace Velmor::PwCache::Validate

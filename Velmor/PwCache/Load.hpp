// Velmor::PwCache::Load: memory-cache entries filled from the password
// files, handed out only while those files are unchanged, or loaded from a
// JSON record file.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "Velmor/PwCache.hpp"

namespace Velmor::PwCache::Load {

/// The entry for the key ("0:NAME", "2:UID") after reading the password
/// files (the encrypted password exactly when the process is the
/// superuser); none when the user is unknown or not cached under that key.
std::shared_ptr<PwEntry> load(const std::string& key);

/// The cached entry while its times equal the files' (the shadow file's
/// counted only for the superuser); otherwise none, and the memory cache is
/// emptied when an entry existed.
std::shared_ptr<PwEntry> load_cached(const std::string& key);

/// Caches the record of a JSON file (a list of 13, or an object whose
/// "contents" is one) and returns its name.  The file must belong to the
/// superuser unless `skip_owner_check`; owner and time default to the
/// file's.  With `keep_forever` the record's times become the largest
/// 32-bit value.
std::optional<std::string> load_pw_cache_file(const std::string& file, std::optional<uid_t> owner = std::nullopt,
                                              std::optional<std::time_t> mtime = std::nullopt,
                                              bool skip_owner_check = false, bool keep_forever = false);

}  // namespace Velmor::PwCache::Load

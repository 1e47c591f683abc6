// Velmor::PwCache: user-database lookups by user ID and by name.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace Velmor::PwCache {

/// The account name of a user ID; none when it has no entry.
std::optional<std::string> getusername(uid_t uid);
/// The user ID of an account name; none when unknown.
std::optional<uid_t> getpwnam_uid(std::string_view name);

}  // namespace Velmor::PwCache

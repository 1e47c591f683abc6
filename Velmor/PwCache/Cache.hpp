// Velmor::PwCache::Cache: the process-wide memory cache of user records,
// by lookup key, and the home-directory memo.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "Velmor/PwCache.hpp"

namespace Velmor::PwCache::Cache {

using Map = std::unordered_map<std::string, std::shared_ptr<PwEntry>>;

Map& get_cache();
std::map<std::string, std::optional<std::string>, std::less<>>& get_homedir_cache();
/// Empties both maps.
void clear();
void remove_key(const std::string& key);
/// Replaces the whole cache by the map's content.
void replace(Map map);
/// The safe flag (no encrypted password in any cached record); sets it
/// when a value is given.
bool is_safe(std::optional<bool> value = std::nullopt);
/// Wipes the encrypted password and the shadow fields from every cached
/// record (lookups by an unprivileged effective user do so first).
void pwmksafecache();
/// 0 until something fills the cache as a whole; clear() resets it.
bool pwcache_inited();

}  // namespace Velmor::PwCache::Cache

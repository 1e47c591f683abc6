#include "Velmor/PwCache/Cache.hpp"

namespace Velmor::PwCache::Cache {

namespace {
Map g_cache;
std::map<std::string, std::optional<std::string>, std::less<>> g_homedirs;
bool g_inited = false;
bool g_safe = true;
}  // namespace

Map& get_cache() { return g_cache; }
std::map<std::string, std::optional<std::string>, std::less<>>& get_homedir_cache() { return g_homedirs; }

void clear() {
    g_cache.clear();
    g_homedirs.clear();
    g_inited = false;
}

void remove_key(const std::string& key) { g_cache.erase(key); }
void replace(Map map) { g_cache = std::move(map); }

bool is_safe(std::optional<bool> value) {
    if (value) g_safe = *value;
    return g_safe;
}

void pwmksafecache() {
    if (g_safe) return;
    for (auto& [key, entry] : g_cache)
        if (entry && entry->contents) *entry->contents = without_shadow(*entry->contents);
    g_safe = true;
}

bool pwcache_inited() { return g_inited; }

}  // namespace Velmor::PwCache::Cache

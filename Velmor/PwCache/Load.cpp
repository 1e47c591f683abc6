#include "Velmor/PwCache/Load.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include "Velmor/Debug.hpp"
#include "Velmor/JSON.hpp"
#include "Velmor/PwCache/Cache.hpp"

namespace Velmor::PwCache::Load {

std::shared_ptr<PwEntry> load(const std::string& key) {
    const std::size_t colon = key.find(':');
    if (colon == std::string::npos) return nullptr;
    const std::string field = key.substr(0, colon);
    const std::string value = key.substr(colon + 1);
    if (field != "0" && field != "2") return nullptr;
    const bool privileged = ::geteuid() == 0;
    const std::int64_t passwd_time = passwd_file_time();
    const std::int64_t shadow_time = privileged ? shadow_file_time() : 0;
    if (Debug::level > 3) Debug::log_debug(Value("Loading the user record " + key + " from the password files."));
    if (const auto rec = _getpwdata(value, field == "0" ? 0 : 2, passwd_time, shadow_time, privileged))
        _cache_pwdata(rec);
    const auto& cache = Cache::get_cache();
    const auto it = cache.find(key);
    return it == cache.end() ? nullptr : it->second;
}

std::shared_ptr<PwEntry> load_cached(const std::string& key) {
    const auto& cache = Cache::get_cache();
    const auto it = cache.find(key);
    if (it == cache.end() || !it->second) return nullptr;
    const std::int64_t passwd_time = passwd_file_time();
    const std::int64_t shadow_time = ::geteuid() == 0 ? shadow_file_time() : 0;
    if (it->second->hcachetime == shadow_time && it->second->cachetime == passwd_time) return it->second;
    Cache::clear();
    return nullptr;
}

std::optional<std::string> load_pw_cache_file(const std::string& file, std::optional<uid_t> owner,
                                              std::optional<std::time_t> mtime, bool skip_owner_check,
                                              bool keep_forever) {
    if (!owner || !mtime) {
        struct stat st{};
        if (::stat(file.c_str(), &st) != 0) return std::nullopt;
        owner = st.st_uid;
        mtime = st.st_mtime;
    }
    if (!JSON::FailOK::LoadJSONModule() || (!skip_owner_check && *owner != 0) || *mtime == 0) return std::nullopt;
    const Value data = JSON::FailOK::LoadFile(file);
    const Value* list = data.is_array() ? &data : data.is_object() ? data.find("contents") : nullptr;
    if (!list) return std::nullopt;
    auto rec = PwRecord::from_value(*list);
    if (!rec) return std::nullopt;
    auto shared = std::make_shared<PwRecord>(std::move(*rec));
    _cache_pwdata(shared);
    if (keep_forever) shared->num[2] = shared->num[3] = 2147483647;
    return shared->name();
}

}  // namespace Velmor::PwCache::Load

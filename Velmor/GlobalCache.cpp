#include "Velmor/GlobalCache.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <map>

#include "Velmor/CachedCommand.hpp"
#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/JSON.hpp"
#include "Velmor/LoadFile.hpp"
#include "Velmor/LoadModule.hpp"
#include "Velmor/StatCache.hpp"
#include "Velmor/Validate/FilesystemNodeName.hpp"
#include "Velmor/detail/WallClock.hpp"
#include "Velmor/detail/UniqueFd.hpp"

namespace Velmor::GlobalCache {

namespace {

struct Loaded {
    Value data{Object{}};
    std::optional<std::int64_t> mtime;
};

std::map<std::string, Loaded, std::less<>>& caches() {
    static std::map<std::string, Loaded, std::less<>> map;
    return map;
}

const Loaded* loaded(std::string_view name) {
    auto it = caches().find(name);
    if (it == caches().end()) {
        load_cache(name);
        it = caches().find(name);
    }
    return it == caches().end() ? nullptr : &it->second;
}

// The entry of a member ("command", "file", "data") and the cache's time.
const Value* entry(std::string_view name, std::string_view member, std::string_view key, std::int64_t& mtime) {
    const Loaded* cache = loaded(name);
    if (!cache || !cache->mtime) return nullptr;
    const Value* section = cache->data.find(member);
    if (!section || !section->is_object()) return nullptr;
    mtime = *cache->mtime;
    return section->find(key);
}

std::optional<std::string> as_text(const Value* v) {
    if (!v || v->is_null()) return std::nullopt;
    return v->to_string();
}

std::string command_key(const std::string& program, const std::vector<std::string>& args) {
    std::string key = program;
    for (const auto& a : args) {
        key += COMMAND_SEPARATOR;
        key += a;
    }
    return key;
}

}  // namespace

std::string cache_file(std::string_view name) { return PRODUCT_CONF_DIR + "/" + std::string(name) + ".json"; }

void load_cache(std::string_view name) {
    ErrnoGuard keep;
    if (!Validate::FilesystemNodeName::is_valid(name)) return;
    const std::string path = cache_file(name);
    detail::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) return;
    Loaded& rec = caches()[std::string(name)];
    Value got = JSON::FailOK::LoadFile(JSON::Handle{fd.get()}, path);
    struct stat st {};
    if (got.is_object() && ::fstat(fd.get(), &st) == 0) {
        rec.data = std::move(got);
        rec.mtime = st.st_mtim.tv_sec;
    } else {
        rec.data = Value(Object{});
        rec.mtime.reset();
    }
}

std::optional<std::int64_t> get_cache_mtime(std::string_view name) {
    const Loaded* cache = loaded(name);
    return cache ? cache->mtime : std::nullopt;
}

Value data(std::string_view name, std::string_view key, std::int64_t test_time) {
    std::int64_t mtime = 0;
    const Value* v = entry(name, "data", key, mtime);
    return v && mtime > test_time ? *v : Value();
}

std::optional<std::string> loadfile(std::string_view name, const std::string& path,
                                    std::optional<std::int64_t> file_time) {
    std::int64_t mtime = 0;
    const Value* v = entry(name, "file", path, mtime);
    if (v) {
        // Without a time from the caller, the file's own; a file that is gone
        // has none and is not served from the cache.
        if (!file_time) {
            LoadModule::load_scriptvm_module(StatCache::MODULE);
            if (const auto times = StatCache::cachedmtime_ctime(path)) file_time = times->mtime;
        }
        if (file_time && mtime > *file_time) {
            if (auto text = as_text(v)) return text;
        }
    }
    return LoadFile::loadfile(path);
}

std::optional<std::string> cachedcommand(std::string_view name, const std::string& program,
                                         const std::vector<std::string>& args) {
    std::int64_t mtime = 0;
    if (const Value* v = entry(name, "command", command_key(program, args), mtime)) {
        LoadModule::load_scriptvm_module(StatCache::MODULE);
        const auto times = StatCache::cachedmtime_ctime(program);
        if (times && mtime > times->mtime && mtime > times->ctime) {
            if (auto text = as_text(v)) return text;
        }
    }
    LoadModule::load_scriptvm_module(CachedCommand::MODULE);
    return CachedCommand::cachedcommand(program, args);
}

std::optional<std::string> cachedmcommand(std::string_view name, std::int64_t max_age, const std::string& program,
                                          const std::vector<std::string>& args) {
    std::int64_t mtime = 0;
    if (const Value* v = entry(name, "command", command_key(program, args), mtime)) {
        if (mtime + max_age > static_cast<std::int64_t>(detail::wall_seconds())) {
            if (auto text = as_text(v)) return text;
        }
    }
    LoadModule::load_scriptvm_module(CachedCommand::MODULE);
    return CachedCommand::cachedmcommand(max_age, program, args);
}

void clearcache() { caches().clear(); }

std::string default_product_dir(std::optional<std::string> dir) {
    if (dir) PRODUCT_CONF_DIR = std::move(*dir);
    return PRODUCT_CONF_DIR;
}

}  // namespace Velmor::GlobalCache

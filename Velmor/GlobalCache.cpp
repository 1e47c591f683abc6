#include "Velmor/GlobalCache.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "Velmor/CachedCommand.hpp"
#include "Velmor/JSON.hpp"
#include "Velmor/LoadFile.hpp"
#include "Velmor/Validate/FilesystemNodeName.hpp"
#include "Velmor/detail/UniqueFd.hpp"

namespace Velmor::GlobalCache {

namespace {

struct Loaded {
    Value data = Value(Object{});
    std::optional<std::time_t> mtime;
};
std::map<std::string, Loaded, std::less<>> g_caches;

const Loaded* loaded(std::string_view name) {
    load_cache(name);
    const auto it = g_caches.find(name);
    return it == g_caches.end() ? nullptr : &it->second;
}

// The member entry when the cache file is strictly newer than `than`.
const Value* fresh_entry(std::string_view name, std::string_view member, const std::string& key, std::time_t than) {
    const Loaded* cache = loaded(name);
    if (!cache || !cache->mtime || *cache->mtime <= than) return nullptr;
    const Value* m = cache->data.find(member);
    return m && m->is_object() ? m->find(key) : nullptr;
}

std::string command_key(const std::string& program, const std::vector<std::string>& args) {
    return args.empty() ? program : fmt::format("{}{}{}", program, COMMAND_SEPARATOR, fmt::join(args, COMMAND_SEPARATOR));
}

}  // namespace

void load_cache(std::string_view name) {
    if (g_caches.contains(name) || !Validate::FilesystemNodeName::is_valid(name)) return;
    const std::string path = fmt::format("{}/{}.cache", PRODUCT_CONF_DIR, name);
    // Non-blocking, and only a regular file: a FIFO planted here never hangs us.
    detail::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd) return;
    Loaded& cache = g_caches[std::string(name)];
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    Value decoded = JSON::FailOK::LoadFile(JSON::Handle{fd.get()}, path);
    if (decoded.is_object()) {
        cache.data = std::move(decoded);
        cache.mtime = st.st_mtime;
    }
}

std::optional<std::time_t> get_cache_mtime(std::string_view name) {
    const Loaded* cache = loaded(name);
    return cache ? cache->mtime : std::nullopt;
}

std::optional<Value> data(std::string_view name, std::string_view key, std::time_t test_time) {
    if (const Value* v = fresh_entry(name, "data", std::string(key), test_time)) return *v;
    return std::nullopt;
}

std::string loadfile(std::string_view name, const std::string& path, std::optional<std::time_t> file_time) {
    if (!file_time) {
        struct stat st{};
        file_time = ::stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
    }
    if (const Value* v = fresh_entry(name, "file", path, *file_time)) return v->to_string();
    return LoadFile::load(path);
}

std::string cachedcommand(std::string_view name, const std::string& program, const std::vector<std::string>& args) {
    const auto times = StatCache::cachedmtime_ctime(program);
    const std::time_t newest = times ? std::max(times->first, times->second) : 0;
    if (const Value* v = fresh_entry(name, "command", command_key(program, args), newest)) return v->to_string();
    return CachedCommand::cachedcommand(program, args);
}

std::string cachedmcommand(std::string_view name, long max_age, const std::string& program,
                           const std::vector<std::string>& args) {
    const Loaded* cache = loaded(name);
    if (cache && cache->mtime && *cache->mtime + max_age > std::time(nullptr))
        if (const Value* m = cache->data.find("command"); m && m->is_object())
            if (const Value* v = m->find(command_key(program, args))) return v->to_string();
    return CachedCommand::cachedmcommand(max_age, program, args);
}

void clearcache() { g_caches.clear(); }

const std::string& default_product_dir(std::optional<std::string> dir) {
    if (dir) PRODUCT_CONF_DIR = std::move(*dir);
    return PRODUCT_CONF_DIR;
}

}  // namespace Velmor::GlobalCache

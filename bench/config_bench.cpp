// The main configuration of 2,000 keys: through the JSON cache, through the
// key/value file, from the memory cache, against reading the file's bytes.
// The cached read's target: at most 3 times the time to read the bytes.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Velmor/Config/LoadVlConf.hpp"
#include "Velmor/Config/VlConfGuard.hpp"
#include "Velmor/Config/VlConfGuard/CORE.hpp"
#include "Velmor/ConfigFiles.hpp"
#include "Velmor/JSON.hpp"
#include "Velmor/LoadFile.hpp"

namespace {

using Velmor::Config::VlConfGuard;
constexpr int KEYS = 2000;
// An allocation this large (below the size served by a mapping of its own)
// makes the allocator merge the small blocks freed before it.
constexpr std::size_t TIDY_SIZE = 64 * 1024;

// A scratch configuration file and its valid JSON cache, made once.
struct Files {
    std::string dir, config, cache;
    Files() {
        char tmpl[] = "/tmp/velmor-config-bench.XXXXXX";
        dir = ::mkdtemp(tmpl);
        config = dir + "/velmor.config";
        cache = dir + "/velmor.config.cache";
        Velmor::ConfigFiles::velmor_config_file = config;
        Velmor::ConfigFiles::velmor_config_cache_file = cache;
        Velmor::ConfigFiles::velmor_config_defaults_file = dir + "/none";
        Velmor::Value map(Velmor::Object{});
        for (int i = 0; i < KEYS; ++i) {
            map["setting_" + std::to_string(i)] = Velmor::Value("value number " + std::to_string(i * 7919));
        }
        // As the panel's core writes it: one key=value a line, keys in order.
        write(config, VlConfGuard::CORE::serialise(map), 1700000000);
        write(cache, Velmor::JSON::Dump(map), 1700000001);
    }
    ~Files() { std::filesystem::remove_all(dir); }
    static void write(const std::string& path, const std::string& text, time_t mtime) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
        const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
        ::futimens(fd, times);
        ::close(fd);
    }
};

const Files& files() {
    static Files f;
    return f;
}

// Frees what the last iteration left with the clock stopped, the
// allocator's tidying of the freed blocks included (the next large
// allocation would do it on the clock): a new process has neither.
template <typename Free>
void free_untimed(benchmark::State& state, Free free) {
    state.PauseTiming();
    free();
    void* block = ::malloc(TIDY_SIZE);
    benchmark::DoNotOptimize(block);
    ::free(block);
    state.ResumeTiming();
}

void BM_ReadConfigBytes(benchmark::State& state) {
    const auto& f = files();
    for (auto _ : state) benchmark::DoNotOptimize(Velmor::LoadFile::load(f.config));
}
BENCHMARK(BM_ReadConfigBytes);

// A new process's first question: no memory cache, a valid JSON cache.  A
// new process has no earlier map to free: the one the last iteration read
// is freed with the clock stopped (BM_FreeConfigMap times a free).
void BM_ConfigThroughJsonCache(benchmark::State& state) {
    files();
    for (auto _ : state) {
        free_untimed(state, [] { VlConfGuard::clearcache(); });
        VlConfGuard guard({.loadvlconf = true});
        if (!guard.cache_is_valid() || guard.cache()->as_object().size() != KEYS) state.SkipWithError("no cache");
        benchmark::DoNotOptimize(guard.cache());
    }
}
BENCHMARK(BM_ConfigThroughJsonCache);

// No usable cache: the key/value file is parsed (without the lock, so that
// no iteration writes a cache for the next).
void BM_ConfigThroughFile(benchmark::State& state) {
    const auto& f = files();
    const std::string real_cache = f.cache;
    Velmor::ConfigFiles::velmor_config_cache_file = f.dir + "/no-cache";
    for (auto _ : state) {
        free_untimed(state, [] { VlConfGuard::clearcache(); });
        VlConfGuard guard({.loadvlconf = true, .use_lock = false});
        if (!guard.data() || guard.data()->as_object().size() != KEYS) state.SkipWithError("no data");
        benchmark::DoNotOptimize(guard.data());
    }
    Velmor::ConfigFiles::velmor_config_cache_file = real_cache;
}
BENCHMARK(BM_ConfigThroughFile);

// The stages of a read through the JSON cache, one at a time: the cache's
// bytes, their decoding into the map, the cache file's whole read (checks,
// bytes, decoding); the rest of BM_ConfigThroughJsonCache is status calls.
void BM_CacheFileBytes(benchmark::State& state) {
    const auto& f = files();
    for (auto _ : state) benchmark::DoNotOptimize(Velmor::LoadFile::load(f.cache));
}
BENCHMARK(BM_CacheFileBytes);

// Runs read() once an iteration and frees its map with the clock stopped.
template <typename Read>
void time_without_free(benchmark::State& state, Read read) {
    for (auto _ : state) {
        Velmor::Value map = read();
        if (!map.is_object() || map.as_object().size() != KEYS) state.SkipWithError("no map");
        free_untimed(state, [&] { map = Velmor::Value(); });
    }
}

void BM_CacheDecode(benchmark::State& state) {
    const std::string text = Velmor::LoadFile::load(files().cache);
    time_without_free(state, [&] { return Velmor::JSON::Load(std::string_view(text)); });
}
BENCHMARK(BM_CacheDecode);

void BM_ReadCacheFile(benchmark::State& state) {
    const auto& f = files();
    time_without_free(state, [&] { return VlConfGuard::read_cache_file(f.cache); });
}
BENCHMARK(BM_ReadCacheFile);

// What loadvlconf() adds to the memory cache's answer: the caller's copy.
void BM_CopyConfigMap(benchmark::State& state) {
    const Velmor::Value map = VlConfGuard::read_cache_file(files().cache);
    time_without_free(state, [&] { return map; });
}
BENCHMARK(BM_CopyConfigMap);

void BM_FreeConfigMap(benchmark::State& state) {
    const Velmor::Value map = VlConfGuard::read_cache_file(files().cache);
    for (auto _ : state) {
        state.PauseTiming();
        Velmor::Value copy = map;
        state.ResumeTiming();
        copy = Velmor::Value();
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_FreeConfigMap);

// Every later question of the same process.
void BM_ConfigFromMemoryCache(benchmark::State& state) {
    files();
    VlConfGuard::clearcache();
    (void)Velmor::Config::LoadVlConf::loadvlconf_not_copy();
    for (auto _ : state) benchmark::DoNotOptimize(&Velmor::Config::LoadVlConf::loadvlconf_not_copy());
}
BENCHMARK(BM_ConfigFromMemoryCache);

}  // namespace

BENCHMARK_MAIN();

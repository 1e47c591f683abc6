// The main configuration of 2,000 keys: through the JSON cache, through the
// key/value file, from the memory cache, against reading the file's bytes.
// The cached read's target: at most 3 times the time to read the bytes.
//
// The BM_FirstOfAProcess stages make each read the first of a process of
// its own, as every run of the command is: this program started again for
// one read, which it times (none of its memory has been touched before).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Velmor/Config/LoadVlConf.hpp"
#include "Velmor/Config/VlConfGuard.hpp"
#include "Velmor/Config/VlConfGuard/CORE.hpp"
#include "Velmor/ConfigFiles.hpp"
#include "Velmor/JSON.hpp"
#include "Velmor/LoadFile.hpp"
#include "Velmor/SafeRun/Simple.hpp"
#include "Velmor/detail/Runtime.hpp"

namespace {

using Velmor::Config::VlConfGuard;
constexpr int KEYS = 2000;
// An allocation this large (below the size served by a mapping of its own)
// makes the allocator merge the small blocks freed before it.
constexpr std::size_t TIDY_SIZE = 64 * 1024;

// The panel's paths pointed into a scratch directory.
void use_directory(const std::string& dir) {
    Velmor::ConfigFiles::velmor_config_file = dir + "/velmor.config";
    Velmor::ConfigFiles::velmor_config_cache_file = dir + "/velmor.config.cache";
    Velmor::ConfigFiles::velmor_config_defaults_file = dir + "/none";
}

// A scratch configuration file and its valid JSON cache, made once.
struct Files {
    std::string dir, config, cache;
    Files() {
        char tmpl[] = "/tmp/velmor-config-bench.XXXXXX";
        dir = ::mkdtemp(tmpl);
        use_directory(dir);
        config = Velmor::ConfigFiles::velmor_config_file;
        cache = Velmor::ConfigFiles::velmor_config_cache_file;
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

// ---- the first read of a process -------------------------------------------

constexpr std::string_view FIRST_READ = "--first-read=";

// In the started program: one read of `what` in `dir`, its nanoseconds on
// standard output.
int first_read(std::string_view what, const std::string& dir) {
    use_directory(dir);
    bool ok = false;
    const auto start = std::chrono::steady_clock::now();
    if (what == "bytes") {
        ok = !Velmor::LoadFile::load(Velmor::ConfigFiles::velmor_config_file).empty();
    } else if (what == "cache") {
        VlConfGuard guard({.loadvlconf = true});
        ok = guard.cache_is_valid() && guard.cache()->as_object().size() == KEYS;
    } else if (what == "file") {
        Velmor::ConfigFiles::velmor_config_cache_file = dir + "/no-cache";
        VlConfGuard guard({.loadvlconf = true, .use_lock = false});
        ok = guard.data() && guard.data()->as_object().size() == KEYS;
    }
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
    if (!ok) return 1;
    std::printf("%lld\n", static_cast<long long>(ns.count()));
    return 0;
}

// This program started for one read; its time, or none when it failed.
std::optional<double> time_first_read(const char* what) {
    const std::string arg = std::string(FIRST_READ) + what + ":" + files().dir;
    const auto out = Velmor::SafeRun::Simple::saferun({"/proc/self/exe", arg});
    if (!out || out->empty() || Velmor::detail::child_status() != 0) return std::nullopt;
    return std::strtod(out->c_str(), nullptr) / 1e9;
}

void BM_FirstOfAProcess(benchmark::State& state, const char* what) {
    files();
    for (auto _ : state) {
        const auto seconds = time_first_read(what);
        if (!seconds) {
            state.SkipWithError("the started program failed");
            break;
        }
        state.SetIterationTime(*seconds);
    }
}
// One process a repetition: the median and quartiles are over processes.
constexpr int PROCESSES = 301;
double quartile(const std::vector<double>& v, double q) {
    std::vector<double> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    return sorted[static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1))];
}
void first_of_a_process(benchmark::internal::Benchmark* b) {
    b->UseManualTime()
        ->Iterations(1)
        ->Repetitions(PROCESSES)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("q1", [](const std::vector<double>& v) { return quartile(v, 0.25); })
        ->ComputeStatistics("q3", [](const std::vector<double>& v) { return quartile(v, 0.75); });
}
BENCHMARK_CAPTURE(BM_FirstOfAProcess, ReadConfigBytes, "bytes")->Apply(first_of_a_process);
BENCHMARK_CAPTURE(BM_FirstOfAProcess, ConfigThroughJsonCache, "cache")->Apply(first_of_a_process);
BENCHMARK_CAPTURE(BM_FirstOfAProcess, ConfigThroughFile, "file")->Apply(first_of_a_process);

// The target's ratio: a process reading the bytes and one reading through
// the JSON cache in turn, so that drift of the machine's speed falls on
// both alike; the median of the pairs' ratios and the medians of each.
void BM_FirstOfAProcessCachedOverBytes(benchmark::State& state) {
    files();
    std::vector<double> bytes, cached, ratios;
    for (auto _ : state) {
        const auto b = time_first_read("bytes");
        const auto c = time_first_read("cache");
        if (!b || !c) {
            state.SkipWithError("the started program failed");
            break;
        }
        bytes.push_back(*b);
        cached.push_back(*c);
        ratios.push_back(*c / *b);
        state.SetIterationTime(*c);
    }
    if (ratios.empty()) return;
    state.counters["bytes_us"] = quartile(bytes, 0.5) * 1e6;
    state.counters["cached_us"] = quartile(cached, 0.5) * 1e6;
    state.counters["ratio"] = quartile(ratios, 0.5);
    state.counters["ratio_q1"] = quartile(ratios, 0.25);
    state.counters["ratio_q3"] = quartile(ratios, 0.75);
}
BENCHMARK(BM_FirstOfAProcessCachedOverBytes)->UseManualTime()->Iterations(PROCESSES);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]).starts_with(FIRST_READ)) {
        const std::string_view rest = std::string_view(argv[1]).substr(FIRST_READ.size());
        const auto colon = rest.find(':');
        if (colon == std::string_view::npos) return 2;
        return first_read(rest.substr(0, colon), std::string(rest.substr(colon + 1)));
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// User lookups: 10,000 names through the warm memory cache against the C
// library's getpwnam on the same 10,000-user password file, and the cold
// first lookup against one plain read and split of the file.
//
// Runs as root: the generated file is bind-mounted over /etc/passwd in a
// private mount namespace of this process, so the C library reads it too.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Velmor/Local.hpp"
#include "Velmor/PwCache.hpp"
#include "Velmor/PwCache/Cache.hpp"
#include "Velmor/PwCache/Helpers.hpp"

namespace {

// Writes a password file of root and 10,000 generated users, directs both the cache and the C
// library to it, and times lookups and a bare read of that file. The set-up happens once, in the
// first benchmark that calls fixture(), and its directory is removed at exit. Only the C library's
// benchmark depends on the mount and is skipped without it.
constexpr int USERS = 10000;

std::string user_name(int i) { return "benchuser" + std::to_string(i); }

struct Fixture {
    std::string dir;
    bool libc_ready = false;
    Fixture() {
        char tmpl[] = "/tmp/velmor-pwcache-bench.XXXXXX";
        dir = ::mkdtemp(tmpl);
        std::ofstream out(dir + "/passwd");
        out << "root:x:0:0:root:/root:/bin/bash\n";
        for (int i = 0; i < USERS; ++i)
            out << user_name(i) << ":x:" << 20000 + i << ":" << 20000 + i << ":Bench User " << i << ":/home/"
                << user_name(i) << ":/bin/sh\n";
        // The buffered lines must reach the file before it is read or mounted.
        out.close();
        std::ofstream(dir + "/shadow") << "root:*:19000:0:99999:7:::\n";
        Velmor::PwCache::Helpers::CONF_DIR = dir;
        // The order matters: a namespace of our own first, then private propagation, so that the
        // bind mount cannot spread to the rest of the system. A failed step stops the chain and
        // leaves libc_ready false.
        libc_ready = ::unshare(CLONE_NEWNS) == 0 &&
                     ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                     ::mount((dir + "/passwd").c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) == 0;
    }
    ~Fixture() { std::filesystem::remove_all(dir); }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_WarmCacheLookups(benchmark::State& state) {
    fixture();
    Velmor::PwCache::Cache::clear();
    for (int i = 0; i < USERS; ++i) Velmor::PwCache::getpwnam_noshadow(user_name(i));  // warm up
    // Names are built before the timed loop, so formatting them is not counted.
    std::vector<std::string> names;
    for (int i = 0; i < USERS; ++i) names.push_back(user_name(i));
    for (auto _ : state)
        for (const auto& n : names) benchmark::DoNotOptimize(Velmor::PwCache::getpwnam_noshadow_uid(n));
    // One iteration is 10,000 lookups, so the rate is reported per lookup.
    state.SetItemsProcessed(state.iterations() * USERS);
}
BENCHMARK(BM_WarmCacheLookups)->Unit(benchmark::kMillisecond);

void BM_GlibcGetpwnam(benchmark::State& state) {
    if (!fixture().libc_ready) {
        state.SkipWithError("needs root to bind-mount the password file");
        return;
    }
    std::vector<std::string> names;
    for (int i = 0; i < USERS; ++i) names.push_back(user_name(i));
    for (auto _ : state)
        for (const auto& n : names) benchmark::DoNotOptimize(::getpwnam(n.c_str()));
    state.SetItemsProcessed(state.iterations() * USERS);
}
// One pass is enough: a search of the file from its start for each name reads about 5,000 lines on
// average, some 50 million in all.
BENCHMARK(BM_GlibcGetpwnam)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ColdFirstLookup(benchmark::State& state) {
    fixture();
    // The last user stands at the end of the file, behind every other line.
    const std::string last = user_name(USERS - 1);
    for (auto _ : state) {
        Velmor::PwCache::Cache::clear();
        benchmark::DoNotOptimize(Velmor::PwCache::getpwnam_noshadow(last));
    }
}
BENCHMARK(BM_ColdFirstLookup)->Unit(benchmark::kMicrosecond);

void BM_PlainReadAndSplit(benchmark::State& state) {
    const std::string path = fixture().dir + "/passwd";
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        std::string text;
        char buf[131072];
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
        ::close(fd);
        std::vector<std::string_view> lines;
        // Views point into text, so no line is copied. A last line without a newline still counts:
        // "a\nbc" gives "a", then "bc" with length 4 - 2 = 2.
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t nl = text.find('\n', at);
            lines.emplace_back(text.data() + at, (nl == std::string::npos ? text.size() : nl) - at);
            at = nl == std::string::npos ? text.size() : nl + 1;
        }
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_PlainReadAndSplit)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

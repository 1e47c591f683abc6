// The package facade's two common questions on this machine's real dpkg,
// next to the same program runs made directly (posix_spawn, one pipe for
// standard output and error, read to the end, reaped):
// - a version query: one dpkg-query -W;
// - an owner query: dpkg -S, then the version query of each owner.
// Each facade benchmark reports its time per query over the direct one's
// as the counter "ratio".
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "Velmor/Pkgr/Apt.hpp"

extern char** environ;

namespace {

constexpr const char* PACKAGE = "coreutils";
constexpr const char* OWNED_FILE = "/bin/ls";
const std::string VERSION_FORMAT = "-f=${db:Status-Abbrev} ${Package} ${Version} ${Architecture}\n";

std::string run_direct(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string out;
    char buf[65536];
    for (ssize_t n; rc == 0 && (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    if (rc == 0) ::waitpid(pid, &status, 0);
    return out;
}

void direct_version() { benchmark::DoNotOptimize(run_direct({"/usr/bin/dpkg-query", "-W", VERSION_FORMAT, "--", PACKAGE})); }

void direct_owner() {
    const std::string answer = run_direct({"/usr/bin/dpkg", "-S", "--", OWNED_FILE});
    const std::string owner = answer.substr(0, answer.find(':'));
    benchmark::DoNotOptimize(run_direct({"/usr/bin/dpkg-query", "-W", VERSION_FORMAT, "--", owner}));
}

template <class F>
double seconds_per(F f, int rounds) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

template <class F>
void with_ratio(benchmark::State& state, F facade, double direct) {
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) facade();
    const double mine =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(state.iterations());
    state.counters["ratio"] = mine / direct;
}

void BM_direct_version(benchmark::State& state) {
    for (auto _ : state) direct_version();
}

void BM_facade_version(benchmark::State& state) {
    const double direct = seconds_per(direct_version, 50);
    Velmor::Pkgr::Apt apt;
    with_ratio(state, [&] { benchmark::DoNotOptimize(apt.get_package_version(PACKAGE)); }, direct);
}

void BM_direct_owner(benchmark::State& state) {
    for (auto _ : state) direct_owner();
}

void BM_facade_owner(benchmark::State& state) {
    const double direct = seconds_per(direct_owner, 10);
    Velmor::Pkgr::Apt apt;
    with_ratio(state, [&] { benchmark::DoNotOptimize(apt.what_owns({OWNED_FILE})); }, direct);
}

}  // namespace

BENCHMARK(BM_direct_version)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_facade_version)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_direct_owner)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_facade_owner)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

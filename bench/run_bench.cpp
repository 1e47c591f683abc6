// Starting and reaping a trivial program through the run object, next to
// posix_spawn called directly.  The run object's benchmark reports the
// ratio of its time per run to the direct spawn's as the counter "ratio".
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>

#include "Velmor/SafeRun/Object.hpp"

extern char** environ;

namespace {

constexpr const char* TRUE_PROGRAM = "/bin/true";

void spawn_direct() {
    char prog[] = "/bin/true";
    char* argv[] = {prog, nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, TRUE_PROGRAM, nullptr, nullptr, argv, environ) != 0) return;
    int status = 0;
    waitpid(pid, &status, 0);
    benchmark::DoNotOptimize(status);
}

double seconds_per_direct_spawn() {
    constexpr int rounds = 200;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) spawn_direct();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

void BM_posix_spawn_direct(benchmark::State& state) {
    for (auto _ : state) spawn_direct();
}

void BM_run_object(benchmark::State& state) {
    const double direct = seconds_per_direct_spawn();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        Velmor::SafeRun::Object run({.program = TRUE_PROGRAM});
        benchmark::DoNotOptimize(run.CHILD_ERROR());
    }
    const double mine =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(state.iterations());
    state.counters["ratio"] = mine / direct;
}

}  // namespace

BENCHMARK(BM_posix_spawn_direct)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_run_object)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

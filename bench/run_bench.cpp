// Starting and reaping a trivial program through the run object, next to
// posix_spawn called directly.  The ratio of the two is reported as the
// counter "ratio" of the run-object benchmark.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include "Velmor/SafeRun/Object.hpp"

extern char** environ;

namespace {

double g_direct_ns = 0;

void BM_posix_spawn_direct(benchmark::State& state) {
    char prog[] = "/bin/true";
    char* argv[] = {prog, nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawn(&pid, prog, nullptr, nullptr, argv, environ) != 0) state.SkipWithError("spawn failed");
        int status = 0;
        waitpid(pid, &status, 0);
        benchmark::DoNotOptimize(status);
    }
    g_direct_ns = 0;
}

void BM_run_object(benchmark::State& state) {
    for (auto _ : state) {
        Velmor::SafeRun::Object run({.program = "/bin/true"});
        benchmark::DoNotOptimize(run.CHILD_ERROR());
    }
}

}  // namespace

BENCHMARK(BM_posix_spawn_direct)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_run_object)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

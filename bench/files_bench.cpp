// Whole-file loading and writing: the many small reads of the process
// table and PID files, one large file, and a crash-safe replacement.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "Velmor/FileUtils/Write.hpp"
#include "Velmor/LoadFile.hpp"

namespace {

// The destructor's rmdir removes only an empty directory, so each benchmark that writes a file
// here unlinks it before it returns.
struct ScratchDir {
    std::string path;
    ScratchDir() {
        char tmpl[] = "/tmp/velmor-files-bench.XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~ScratchDir() { ::rmdir(path.c_str()); }
};

// Made on the first call and removed at normal program exit; the benchmarks share it under
// different file names.
const std::string& scratch_dir() {
    static ScratchDir dir;
    return dir.path;
}

// Files under /proc report a size of 0, so their length shows only by reading to the end.
void BM_LoadProcStat(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Velmor::LoadFile::load("/proc/self/stat"));
}
BENCHMARK(BM_LoadProcStat);

void BM_LoadLargeFile(benchmark::State& state) {
    const std::string path = scratch_dir() + "/large";
    (void)Velmor::FileUtils::Write::overwrite(path, std::string(static_cast<std::size_t>(state.range(0)), 'x'));
    for (auto _ : state) benchmark::DoNotOptimize(Velmor::LoadFile::load(path));
    state.SetBytesProcessed(state.iterations() * state.range(0));
    ::unlink(path.c_str());
}
// Sizes of 4 KiB, 1 MiB and 16 MiB, passed in as state.range(0).
BENCHMARK(BM_LoadLargeFile)->Arg(4096)->Arg(1 << 20)->Arg(16 << 20);

void BM_OverwriteSmallFile(benchmark::State& state) {
    const std::string path = scratch_dir() + "/small";
    // The first iteration creates the file; the later ones replace an existing one.
    for (auto _ : state) (void)Velmor::FileUtils::Write::overwrite(path, "12345\n");
    ::unlink(path.c_str());
}
BENCHMARK(BM_OverwriteSmallFile);

}  // namespace

BENCHMARK_MAIN();

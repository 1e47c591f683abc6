// Scanning a process table of 5,000 real processes (started here, as the
// user nobody, under a name unique to the run) for a name and an owner:
// Velmor::PsParser::get_pids_by_name beside `pgrep -u nobody -x NAME` on the
// same table.  The scan's benchmark reports the ratio of its time to
// pgrep's as the counter "ratio" (the goal: at most 1.0).
//
// Usage: bench_proc [google benchmark flags]; needs root (to start the
// processes as another user).  Every process started is killed and reaped
// before the program ends.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "Velmor/PsParser.hpp"

extern char** environ;

namespace {

constexpr int PROCESSES = 5000;
constexpr uid_t OWNER_UID = 65534;
constexpr const char* OWNER = "nobody";
constexpr const char* PGREP = "/usr/bin/pgrep";

struct Table {
    std::string dir;
    std::string name;
    std::vector<pid_t> pids;
};
Table table;

std::string random_name() {
    std::mt19937_64 rng{std::random_device{}()};
    std::string name = "pk9b";
    while (name.size() < 12) name += static_cast<char>('a' + rng() % 26);
    return name;
}

/// Copies sleep under the unique name and starts the processes as nobody,
/// through one helper child that switches user first.  Orphans come back
/// to this process (a subreaper), which reaps them at the end.
bool start_table() {
    char tmpl[] = "/tmp/proc9_bench.XXXXXX";
    if (!::mkdtemp(tmpl)) return false;
    table.dir = tmpl;
    ::chmod(tmpl, 0755);
    table.name = random_name();
    const std::string path = table.dir + "/" + table.name;
    std::filesystem::copy_file("/bin/sleep", path);
    ::chmod(path.c_str(), 0755);
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    std::fflush(nullptr);
    const pid_t spawner = ::fork();
    if (spawner == 0) {
        const gid_t g = OWNER_UID;
        if (::setgroups(1, &g) != 0 || ::setresgid(g, g, g) != 0 || ::setresuid(OWNER_UID, OWNER_UID, OWNER_UID) != 0)
            _exit(1);
        std::string arg0 = table.name, arg1 = "3600";
        char* argv[] = {arg0.data(), arg1.data(), nullptr};
        for (int i = 0; i < PROCESSES; ++i) {
            pid_t pid = 0;
            if (::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0) _exit(2);
            if (::write(fds[1], &pid, sizeof pid) != sizeof pid) _exit(3);
        }
        _exit(0);
    }
    ::close(fds[1]);
    pid_t pid = 0;
    while (::read(fds[0], &pid, sizeof pid) == sizeof pid) table.pids.push_back(pid);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(spawner, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && table.pids.size() == PROCESSES;
}

void stop_table() {
    for (const pid_t p : table.pids) ::kill(p, SIGKILL);
    for (const pid_t p : table.pids) ::waitpid(p, nullptr, 0);
    std::error_code ec;
    std::filesystem::remove_all(table.dir, ec);
}

std::size_t scan() {
    return Velmor::PsParser::get_pids_by_name(table.name, std::vector<std::string>{OWNER}).size();
}

void run_pgrep() {
    std::string p = PGREP, u = "-u", o = OWNER, x = "-x";
    char* argv[] = {p.data(), u.data(), o.data(), x.data(), table.name.data(), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (::posix_spawn(&pid, PGREP, &fa, nullptr, argv, environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        benchmark::DoNotOptimize(status);
    }
    posix_spawn_file_actions_destroy(&fa);
}

double seconds_per_pgrep() {
    constexpr int rounds = 10;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) run_pgrep();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

void BM_pgrep(benchmark::State& state) {
    for (auto _ : state) run_pgrep();
}

void BM_get_pids_by_name(benchmark::State& state) {
    const double pgrep = seconds_per_pgrep();
    std::size_t found = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(found = scan());
    const double mine =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(state.iterations());
    state.counters["found"] = static_cast<double>(found);
    state.counters["ratio"] = mine / pgrep;
}

}  // namespace

BENCHMARK(BM_pgrep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_get_pids_by_name)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (::geteuid() != 0) {
        std::fprintf(stderr, "bench_proc needs root to start its processes as %s.\n", OWNER);
        return 2;
    }
    const bool started = start_table();
    if (started) {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    } else {
        std::fprintf(stderr, "bench_proc could not start %d processes.\n", PROCESSES);
    }
    stop_table();
    return started ? 0 : 1;
}

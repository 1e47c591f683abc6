// Whole-process start-up time of one command next to another, run in turn
// (A B A B ...) so that drift of the machine's speed falls on both alike.
//
// Usage: bench_startup RUNS A-PROGRAM [A-ARG ...] --vs B-PROGRAM [B-ARG ...]
//
// Each command is started RUNS times (after a few runs not counted) with its
// output thrown away; the wall time of each run is from just before the
// spawn to the reaping of the child.  Prints the median and quartiles of each,
// the ratio of the medians and the median of the pairwise ratios A/B.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

constexpr int WARMUP = 5;

struct Command {
    std::vector<std::string> words;
    std::string text() const {
        std::string out;
        for (const auto& w : words) {
            if (!out.empty()) out += ' ';
            out += w;
        }
        return out;
    }
};

// One run: seconds from the spawn to the reaping, or a negative value when
// the command could not be started or did not exit normally.
double run_once(const Command& cmd, int devnull, int& exit_status) {
    std::vector<char*> argv;
    for (const auto& w : cmd.words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, devnull, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, devnull, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, devnull, STDERR_FILENO);
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        std::fprintf(stderr, "bench_startup: cannot start %s: %s\n", argv[0], std::strerror(rc));
        return -1;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status)) return -1;
    exit_status = WEXITSTATUS(status);
    return std::chrono::duration<double>(end - start).count();
}

double quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(q * double(v.size() - 1) + 0.5);
    return v[i];
}

void print_row(const char* label, const Command& cmd, const std::vector<double>& t, int exit_status) {
    std::printf("%-4s %8.3f ms median  (%.3f .. %.3f quartiles)  exit %d  %s\n", label, quantile(t, 0.5) * 1e3,
                quantile(t, 0.25) * 1e3, quantile(t, 0.75) * 1e3, exit_status, cmd.text().c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s RUNS A-PROGRAM [ARG ...] --vs B-PROGRAM [ARG ...]\n", argv[0]);
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    Command a, b;
    Command* cur = &a;
    for (int i = 2; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--vs" && cur == &a) {
            cur = &b;
            continue;
        }
        cur->words.emplace_back(argv[i]);
    }
    if (runs < 1 || a.words.empty() || b.words.empty()) {
        std::fprintf(stderr, "%s: need RUNS >= 1 and two commands\n", argv[0]);
        return 2;
    }
    const int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devnull < 0) {
        std::perror("/dev/null");
        return 1;
    }
    std::vector<double> ta, tb, ratios;
    int exit_a = 0, exit_b = 0;
    for (int i = 0; i < WARMUP + runs; ++i) {
        const double x = run_once(a, devnull, exit_a);
        const double y = run_once(b, devnull, exit_b);
        if (x < 0 || y < 0) {
            std::fprintf(stderr, "%s: a run failed\n", argv[0]);
            return 1;
        }
        if (i < WARMUP) continue;
        ta.push_back(x);
        tb.push_back(y);
        ratios.push_back(x / y);
    }
    std::printf("%d runs of each, in turn\n", runs);
    print_row("A", a, ta, exit_a);
    print_row("B", b, tb, exit_b);
    std::printf("ratio A/B: %.3f (medians), %.3f (median of pairs)\n", quantile(ta, 0.5) / quantile(tb, 0.5),
                quantile(ratios, 0.5));
    return 0;
}

// Stands in for the systemd control program while a benchmark runs: starts
// the real one (REAL_SYSTEMCTL) with the same arguments, waits for it, and
// appends to TIMER_LOG one line: the microseconds of wall time from just
// before the start to just after the wait, and the CPU microseconds (user
// plus system) of the real program and of this stand-in.  Linked
// statically, so that its own start costs next to nothing; what it does
// cost before main() counts against the command, never for it.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

extern char** environ;

namespace {
constexpr const char* REAL_SYSTEMCTL = "/usr/bin/systemctl.real";
constexpr const char* TIMER_LOG = "/run/systemctl-timer.log";

long long now_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}
}  // namespace

int main(int, char** argv) {
    const long long start = now_ns();
    pid_t pid = 0;
    if (posix_spawn(&pid, REAL_SYSTEMCTL, nullptr, nullptr, argv, environ) != 0) return 127;
    int status = 0;
    rusage child{};
    while (wait4(pid, &status, 0, &child) < 0) {
    }
    const long long took = now_ns() - start;
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    const auto us = [](const timeval& t) { return t.tv_sec * 1000000LL + t.tv_usec; };
    const long long cpu = us(child.ru_utime) + us(child.ru_stime) + us(self.ru_utime) + us(self.ru_stime);
    if (FILE* log = std::fopen(TIMER_LOG, "ae")) {
        std::fprintf(log, "%lld %lld\n", took / 1000, cpu);
        std::fclose(log);
    }
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

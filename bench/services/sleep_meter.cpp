// Preloaded into the command while a benchmark runs: measures the pauses it
// takes between its polls.  The command pauses with select() on no
// descriptors, and waits for a file change with poll() on one inotify
// descriptor (or none); each such call appends one line to the file named
// by SLEEP_METER_LOG: the microseconds of wall time it took.  Every other
// call passes straight through.  The variables are removed from the
// environment at load, so the programs the command starts run unmetered.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/select.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// No C++ run-time library: the program it is loaded into may carry its own.
using SelectFn = int (*)(int, fd_set*, fd_set*, fd_set*, timeval*);
char log_path[4096];
SelectFn real_select;
using PollFn = int (*)(pollfd*, nfds_t, int);
PollFn real_poll;

[[gnu::constructor]] void load() {
    const char* p = std::getenv("SLEEP_METER_LOG");
    if (p && std::strlen(p) < sizeof log_path) std::strcpy(log_path, p);
    ::unsetenv("SLEEP_METER_LOG");
    ::unsetenv("LD_PRELOAD");
    real_select = reinterpret_cast<SelectFn>(dlsym(RTLD_NEXT, "select"));
    real_poll = reinterpret_cast<PollFn>(dlsym(RTLD_NEXT, "poll"));
}

long long now_us() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000LL + t.tv_nsec / 1000;
}

void note(long long took) {
    const int fd = ::open(log_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    char line[32];
    const int n = std::snprintf(line, sizeof line, "%lld\n", took);
    if (n > 0 && ::write(fd, line, static_cast<size_t>(n)) < 0) {
    }
    ::close(fd);
}

bool is_inotify(int fd) {
    if (fd < 0) return true;
    char link[64], target[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0) return false;
    target[n] = 0;
    return std::strcmp(target, "anon_inode:inotify") == 0;
}

}  // namespace

// The C library declares poll()'s array as written only; this one reads it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
extern "C" int poll(pollfd* fds, nfds_t n, int timeout) {
    if (n != 1 || timeout <= 0 || !log_path[0] || !is_inotify(fds[0].fd)) return real_poll(fds, n, timeout);
    const long long start = now_us();
    const int rc = real_poll(fds, n, timeout);
    note(now_us() - start);
    return rc;
}

extern "C" int select(int nfds, fd_set* r, fd_set* w, fd_set* e, timeval* timeout) {
    if (nfds != 0 || r || w || e || !log_path[0]) return real_select(nfds, r, w, e, timeout);
    const long long start = now_us();
    const int rc = real_select(nfds, r, w, e, timeout);
    note(now_us() - start);
    return rc;
}

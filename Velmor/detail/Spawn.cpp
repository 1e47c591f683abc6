/*
 * Starts programs in two ways that give the child the same streams, signal state and descriptors.
 * spawn() records the whole setup as posix_spawn actions and attributes and lets the library carry
 * it out. The other route runs inside a child that has already forked: prepare_exec places the
 * streams, has the closer deal with the remaining descriptors and resets the signals last.
 * mark_close_on_exec_above_2 has the signature such a closer needs.
 */
#include "Velmor/detail/Spawn.hpp"

#include <fcntl.h>
#include <linux/close_range.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>

#include "Velmor/detail/ErrnoGuard.hpp"
#include "Velmor/detail/Signal.hpp"

extern char** environ;

namespace Velmor::detail {

namespace {

// The pointers borrow the strings of `items`, which must stay alive and unchanged while the result
// is in use. The null pointer at the end is how exec finds the end of the list.
std::vector<char*> c_vector(const std::vector<std::string>& items) {
    std::vector<char*> out;
    out.reserve(items.size() + 1);
    for (const auto& s : items) out.push_back(const_cast<char*>(s.c_str()));
    out.push_back(nullptr);
    return out;
}

}  // namespace

SpawnResult spawn(const std::string& program, const std::vector<std::string>& argv, int in, int out, int err,
                  const std::vector<std::string>* env) {
    ErrnoGuard keep;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    if (int e = posix_spawn_file_actions_init(&actions)) return {0, e};
    if (int e = posix_spawnattr_init(&attr)) {
        posix_spawn_file_actions_destroy(&actions);
        return {0, e};
    }
    // Each later step runs only while e is 0, so the first error is the one returned, and both
    // destroy calls are reached either way.
    int e = 0;
    // Descriptors 0-2 get their targets (dup2 clears close-on-exec on the
    // copy); the callers hand over targets above 2 only for out and err, so
    // no action overwrites a descriptor a later one reads.
    const int targets[3] = {in, out, err};
    for (int i = 0; i < 3 && e == 0; ++i) {
        if (targets[i] >= 0) e = posix_spawn_file_actions_adddup2(&actions, targets[i], i);
    }
    // Actions run in the order they were added: closing from 3 up must follow the dup2 actions,
    // which still read targets above 2.
    if (e == 0) e = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    if (e == 0) e = posix_spawnattr_setsigmask(&attr, &none);
    if (e == 0) e = posix_spawnattr_setsigdefault(&attr, &all);
    if (e == 0) e = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    SpawnResult result;
    if (e == 0) {
        auto args = c_vector(argv);
        std::vector<char*> envp;
        // An empty *env yields a lone null pointer, so the child gets an empty environment; only a
        // null env passes on this process's own.
        if (env) envp = c_vector(*env);
        pid_t pid = 0;
        e = posix_spawnp(&pid, program.c_str(), &actions, &attr, args.data(), env ? envp.data() : environ);
        if (e == 0) result.pid = pid;
    }
    result.error = e;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return result;
}

int child_streams(int in, int out, int err) noexcept {
    const int targets[3] = {in, out, err};
    for (int i = 0; i < 3; ++i) {
        if (targets[i] < 0) continue;
        // dup2 of a descriptor onto itself does nothing and would leave close-on-exec set, so that
        // case clears the flag itself.
        const bool ok = targets[i] != i ? ::dup2(targets[i], i) == i : ::fcntl(i, F_SETFD, 0) == 0;
        if (!ok) return errno != 0 ? errno : EBADF;
    }
    return 0;
}

int child_clean(DescriptorCloser close_others, int keep) noexcept {
    if (const int error = close_others(keep)) return errno = error;
    reset_signals_for_exec();
    return 0;
}

int prepare_exec(int in, int out, int err, DescriptorCloser close_others, int keep) noexcept {
    if (const int error = child_streams(in, out, err)) return error;
    return child_clean(close_others, keep);
}

namespace {

int mark_range(unsigned first, unsigned last) noexcept {
    // Empty when the kept descriptor is 3: the part below it would be 3 to 2.
    if (first > last) return 0;
    if (::syscall(SYS_close_range, first, last, CLOSE_RANGE_CLOEXEC) == 0) return 0;
    const long max = ::sysconf(_SC_OPEN_MAX);
    // Bounds the loop when `last` is ~0U: a limit that is unknown, unlimited or above 1048576
    // counts as 1048576.
    const unsigned long limit = max > 0 && max < (1L << 20) ? static_cast<unsigned long>(max) : (1UL << 20);
    for (unsigned long fd = first; fd <= last && fd < limit; ++fd) {
        const int flags = ::fcntl(static_cast<int>(fd), F_GETFD);
        if (flags < 0) continue;  // not open
        if (!(flags & FD_CLOEXEC) && ::fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC) != 0) return errno;
    }
    return 0;
}

}  // namespace

int mark_close_on_exec_above_2(int keep) noexcept {
    if (keep < 3) return mark_range(3, ~0U);
    if (const int error = mark_range(3, static_cast<unsigned>(keep) - 1)) return error;
    return keep == INT_MAX ? 0 : mark_range(static_cast<unsigned>(keep) + 1, ~0U);
}

}  // namespace Velmor::detail

#include "Velmor/detail/Spawn.hpp"

#include <spawn.h>
#include <unistd.h>

#include <csignal>

#include "Velmor/detail/ErrnoGuard.hpp"

extern char** environ;

namespace Velmor::detail {

namespace {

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
    int e = 0;
    // Descriptors 0-2 get their targets (dup2 clears close-on-exec on the
    // copy); the callers hand over targets above 2 only for out and err, so
    // no action overwrites a descriptor a later one reads.
    const int targets[3] = {in, out, err};
    for (int i = 0; i < 3 && e == 0; ++i) {
        if (targets[i] >= 0) e = posix_spawn_file_actions_adddup2(&actions, targets[i], i);
    }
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

}  // namespace Velmor::detail

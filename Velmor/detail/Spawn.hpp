// Velmor::detail::spawn: the one fast spawner (posix_spawn) of the runners.
//
// The child gets in, out and err as descriptors 0, 1 and 2 (-1 leaves that
// stream as this process has it), every other descriptor closed, an empty
// signal mask and default dispositions.  A bare program name is searched
// along PATH.  An error of the start itself (missing program, no exec
// permission, no interpreter, no memory) is returned, not a child: glibc's
// posix_spawn reports the exec error of its child synchronously.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace Velmor::detail {

struct SpawnResult {
    pid_t pid = 0;  // 0 when nothing was started
    int error = 0;  // the error number of a failed start
};

/// env: "NAME=value" entries, or nullptr for this process's environment.
/// Fails: pid 0 and the error number of posix_spawn (nothing started).
SpawnResult spawn(const std::string& program, const std::vector<std::string>& argv, int in, int out, int err,
                  const std::vector<std::string>* env);

// The child side of a start that forks before it execs gives the program
// what the spawner gives it, in these steps (prepare_exec: both; a start
// with steps of its own in between takes them one by one).  None of them
// allocates; each returns 0 or the error number of what failed (errno set
// too).

/// `in`, `out` and `err` become descriptors 0, 1 and 2 (-1 leaves that one
/// as it is; one already in its place loses close-on-exec).  Callers hand
/// over targets above 2 only for out and err, so no step overwrites a
/// descriptor a later one reads.
int child_streams(int in, int out, int err) noexcept;

/// Closes, or makes close-on-exec, every descriptor above 2 but `keep` (-1:
/// none): 0 or an error number.
using DescriptorCloser = int (*)(int keep) noexcept;

/// `close_others(keep)`, then the signal mask and every disposition back
/// to the defaults.
int child_clean(DescriptorCloser close_others, int keep) noexcept;

/// child_streams, then child_clean.
int prepare_exec(int in, int out, int err, DescriptorCloser close_others, int keep = -1) noexcept;

/// A closer: every descriptor above 2 but `keep` close-on-exec, at once
/// (close_range(2)) or, on a kernel without it, one by one below the
/// open-files limit.
int mark_close_on_exec_above_2(int keep) noexcept;

}  // namespace Velmor::detail

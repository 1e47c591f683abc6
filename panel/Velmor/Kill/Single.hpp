// Velmor::Kill::Single: stops one child process of this process and reaps it.
#pragma once

#include <sys/types.h>

namespace Velmor::Kill::Single {

/// Sends SIGTERM to pid (a child of this process), waits up to timeout
/// seconds for it to end, then sends SIGKILL and waits without limit.
/// Returns the reaped child's wait status; -1 when pid is below 2 or is no
/// child of this process.  Never throws; errno is kept.
int safekill_single_pid(pid_t pid, double timeout);

}  // namespace Velmor::Kill::Single

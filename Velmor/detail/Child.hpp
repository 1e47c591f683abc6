// Velmor::detail child helpers of the process runners: a blocking wait for
// one child that honours SIGTERM, the guard that stops and reaps a started
// child on every failure path, and reading a child's pipe to its end.
#pragma once

#include <sys/types.h>

#include <string>

namespace Velmor::detail {

/// Stops one child of this process and reaps it, waiting up to `timeout`
/// seconds for it to end before it is killed: its wait status, -1 when pid
/// is no child of ours.  The runners give the panel's single-process
/// stopper.
using ChildStopper = int (*)(pid_t pid, double timeout);

/// Waits for pid (blocking, no options), retrying interrupted waits.  On
/// SIGTERM the child is stopped (by `stop`) and reaped, then
/// ExitRequest{143} is thrown.  Returns the wait status, -1 when pid is no
/// child of ours.
int wait_child(pid_t pid, ChildStopper stop);

/// Stops (by `stop`) and reaps a started child when the scope is left
/// without release(): every failure path of a runner, SIGTERM's included.
class [[nodiscard]] ChildGuard {
  public:
    explicit ChildGuard(ChildStopper stop) : stop_(stop) {}
    ChildGuard(pid_t pid, ChildStopper stop) : pid_(pid), stop_(stop) {}
    ~ChildGuard();
    ChildGuard(const ChildGuard&) = delete;
    ChildGuard& operator=(const ChildGuard&) = delete;

    void arm(pid_t pid) { pid_ = pid; }
    pid_t pid() const { return pid_; }
    /// Stops and reaps now (the stopper's status), or -1 when not armed.
    int stop(double timeout);
    /// The child was reaped elsewhere.
    void release() { pid_ = 0; }

  private:
    pid_t pid_ = 0;
    ChildStopper stop_;
};

/// Reads `fd` to its end into `out`, retrying interrupted reads.  SIGTERM
/// stops the child first and then ends the command (143).  Returns 0 at
/// the end of the data, else the read's error number.
int read_to_end(int fd, ChildGuard& child, std::string& out);

}  // namespace Velmor::detail

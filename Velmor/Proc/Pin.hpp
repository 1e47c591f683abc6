// Velmor::Proc::Pin: one process held on to, so that nothing done through
// the pin can reach another process that later takes over its PID.
//
// The pin is a pidfd (close-on-exec, closed with the pin).  On a kernel
// without pidfds it is the process's start time from its stat record,
// checked before each use; start times count clock ticks, so there a
// process that ends and has its PID reused within one tick cannot be told
// apart.  A pin taken for a PID that nobody has is gone() from the start.
//
// To know that details read from the process file system are the pinned
// process's own: read them, then ask alive().  While the pinned process
// exists (a zombie still does) nobody else can have its PID.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "Velmor/detail/UniqueFd.hpp"

namespace Velmor::Proc {

class Pin {
  public:
    /// Pins whatever process has `pid` now; proc_path is the process file
    /// system the start time is read from when there is no pidfd.
    explicit Pin(pid_t pid, const std::string& proc_path = "/proc");

    pid_t pid() const noexcept { return pid_; }
    /// True when no process had the PID when the pin was taken.
    bool gone() const noexcept { return gone_; }
    /// 0 when the signal (0: the existence probe) reached the pinned
    /// process, else the error number; ESRCH once it has ended.  Without a
    /// pidfd the start time is read again first: an allocation failure
    /// there is thrown, never taken for an ended process.
    int send(int sig) const;
    /// True while the pinned process exists (also when it may not be
    /// signalled by the caller).
    bool alive() const;
    /// Collects the pinned process when it is an ended child of the caller;
    /// never another process's status.
    void reap() const noexcept;

  private:
    bool same_start() const;

    pid_t pid_;
    std::string proc_path_;
    detail::UniqueFd pidfd_;
    std::optional<std::uint64_t> started_;
    bool gone_ = false;
};

}  // namespace Velmor::Proc

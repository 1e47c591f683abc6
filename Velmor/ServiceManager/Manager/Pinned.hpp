// Velmor::ServiceManager::Manager::Pinned: one process of a service, held
// from the moment it was found, so that a stop signals and waits for that
// process and never for another one that takes its PID over later.
//
// The pin is a pidfd (close-on-exec); on a kernel without pidfds it is the
// start time from the stat record, compared before every signal and look.
// A zombie has ended: it only waits for its parent.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "Velmor/detail/UniqueFd.hpp"

namespace Velmor::ServiceManager::Manager {

class Pinned {
  public:
    /// Pins whatever process has `pid` now; found() is false when none has
    /// it (or it had already ended, or the PID names a thread).
    explicit Pinned(pid_t pid);

    pid_t pid() const noexcept { return pid_; }
    bool found() const noexcept { return found_; }
    /// True while the pinned process runs.
    bool running() const;
    /// Sends `sig` to the pinned process only: 0, or the error number
    /// (ESRCH once it has ended).
    int send(int sig) const;
    /// Waits at most `seconds` (looking every `poll` seconds) for the
    /// pinned process to end; true when it has.  `before_first_sleep` runs
    /// once, when the process is still there at the first look.
    bool wait_ended(double seconds, double poll, const std::function<void()>& before_first_sleep = {}) const;

  private:
    pid_t pid_;
    bool found_ = false;
    detail::UniqueFd pidfd_;
    std::optional<std::uint64_t> started_;  // the pin without a pidfd
};

}  // namespace Velmor::ServiceManager::Manager

// Velmor::ServiceManager::Manager::Pinned: one process of a service, held
// from the moment it was found (Velmor::Proc::Pin), so that a stop signals
// and waits for that process and never for another one that takes its PID
// over later.  For a stop a zombie has ended: it only waits for its parent.
#pragma once

#include <sys/types.h>

#include <functional>

#include "Velmor/Proc/Pin.hpp"

namespace Velmor::ServiceManager::Manager {

class Pinned {
  public:
    /// Pins whatever process has `pid` now; found() is false when none has
    /// it (or it had already ended).
    explicit Pinned(pid_t pid);

    pid_t pid() const noexcept { return pin_.pid(); }
    bool found() const noexcept { return found_; }
    /// True while the pinned process runs.
    bool running() const;
    /// Sends `sig` to the pinned process only: 0, or the error number
    /// (ESRCH once it has ended).
    int send(int sig) const { return pin_.send(sig); }
    /// Waits at most `seconds` (looking every `poll` seconds) for the
    /// pinned process to end; true when it has.  `before_first_sleep` runs
    /// once, when the process is still there at the first look.
    bool wait_ended(double seconds, double poll, const std::function<void()>& before_first_sleep = {}) const;

  private:
    Proc::Pin pin_;
    bool found_ = false;
};

}  // namespace Velmor::ServiceManager::Manager

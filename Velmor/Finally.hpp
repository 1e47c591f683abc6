// Velmor::Finally: a scope guard that runs queued clean-up steps when it is
// destroyed, but only in the process that created it, so that a forked child
// that drops its copy (by returning or by exit()) never runs its parent's
// clean-up.
//
// The steps run in the order queued.  A step that throws does not stop the
// others: its error becomes a warning (Velmor::detail::warn); an exit
// request (SIGTERM's 143 above all) is kept and thrown by the next
// check_term() (detail::defer_exit).  An empty step is skipped.  skip()
// disarms the guard for good: a later add() queues nothing.  The guard is
// move-only; a moved-from guard does nothing.
#pragma once

#include <sys/types.h>

#include <deque>
#include <functional>
#include <initializer_list>
#include <optional>

namespace Velmor {

class [[nodiscard]] Finally {
  public:
    using Step = std::function<void()>;

    Finally();
    explicit Finally(Step step);
    Finally(std::initializer_list<Step> steps);
    Finally(Finally&& other) noexcept;
    Finally& operator=(Finally&& other) noexcept;
    Finally(const Finally&) = delete;
    Finally& operator=(const Finally&) = delete;
    /// Runs the queue (see run_queue()); never throws.
    ~Finally();

    /// Appends steps to the queue; nothing once the guard is disarmed.
    void add(Step step);
    void add(std::initializer_list<Step> steps);
    /// Drops the queue: the guard does nothing when destroyed.
    void skip() noexcept;

    /// The creating process.
    pid_t pid() const noexcept { return pid_; }
    /// False after skip() and after the queue has run.
    bool armed() const noexcept { return todo_.has_value(); }

  private:
    void run_queue() noexcept;

    pid_t pid_;
    std::optional<std::deque<Step>> todo_;
};

}  // namespace Velmor

// Velmor::detail signal dispositions: a scoped disposition and the reset a
// forked child does before it starts a program.
#pragma once

#include <csignal>

namespace Velmor::detail {

/// Gives signal sig the disposition handler (no SA_RESTART) until the scope
/// ends.  Throws PlainError when sigaction(2) fails; the disposition is
/// then left as it was.
class [[nodiscard]] ScopedSignal {
  public:
    ScopedSignal(int sig, void (*handler)(int));
    ~ScopedSignal();
    ScopedSignal(const ScopedSignal&) = delete;
    ScopedSignal& operator=(const ScopedSignal&) = delete;

  private:
    int sig_;
    struct sigaction old_ {};
};

/// Resets the signal mask and every disposition to the default (for a
/// forked child before it starts a program).  Cannot fail usefully: a
/// signal that refuses the reset keeps its disposition.
void reset_signals_for_exec() noexcept;

}  // namespace Velmor::detail

#include "Velmor/detail/Signal.hpp"

#include <cstring>

namespace Velmor::detail {

ScopedSignal::ScopedSignal(int sig, void (*handler)(int)) : sig_(sig) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig_, &sa, &old_);
}

ScopedSignal::~ScopedSignal() { ::sigaction(sig_, &old_, nullptr); }

void reset_signals_for_exec() noexcept {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &sa, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace Velmor::detail

#include "Velmor/detail/Signal.hpp"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "Velmor/detail/ErrorText.hpp"
#include "Velmor/detail/Runtime.hpp"

namespace Velmor::detail {

ScopedSignal::ScopedSignal(int sig, void (*handler)(int)) : sig_(sig) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    // A disposition that was not set is not put back either: the object
    // is never made.
    if (::sigaction(sig_, &sa, &old_) != 0) {
        const int error = errno;
        throw PlainError(fmt::format("The system failed to set the disposition of signal {}: {}", sig_,
                                     error_message(error)));
    }
}

// The disposition the system handed back: putting it back cannot fail.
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

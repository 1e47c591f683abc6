#include "Velmor/Alarm.hpp"

#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/detail/WallClock.hpp"
#include "Velmor/detail/ErrorText.hpp"
#include "Velmor/detail/Runtime.hpp"

namespace Velmor {

namespace {

volatile std::sig_atomic_t g_fired = 0;

extern "C" void record_alarm(int) { g_fired = 1; }

bool fractional(double seconds) { return seconds != std::floor(seconds); }

// The longest alarm armed: alarm(2) counts seconds in an unsigned int.  A
// longer one (infinity included) is armed for this long, 136 years.
constexpr double MAX_SECONDS = 4294967295.0;

void refuse_nan(double seconds) {
    if (std::isnan(seconds)) throw PlainError("An alarm's length must be a number of seconds, not NaN.");
}

[[noreturn]] void sigaction_failed(int error) {
    throw PlainError("The system failed to set the alarm signal's handler: " + detail::error_message(error));
}

}  // namespace

bool Alarm::fired() noexcept { return g_fired != 0; }

Alarm::Alarm(double seconds, Handler handler) {
    ErrnoGuard keep;
    refuse_nan(seconds);
    if (::sigaction(SIGALRM, nullptr, &previous_action_) != 0) sigaction_failed(errno);
    // Without a handler of its own the alarm keeps the one the caller
    // installed; only the default, which ends the process, is replaced by
    // the recording handler.  The handler first: a short alarm must not
    // fire under the default.
    const bool caller_handles =
        previous_action_.sa_handler != SIG_DFL || (previous_action_.sa_flags & SA_SIGINFO) != 0;
    if (handler || !caller_handles) {
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_handler = handler ? handler : record_alarm;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;  // no SA_RESTART: waits come back with EINTR
        if (::sigaction(SIGALRM, &sa, nullptr) != 0) sigaction_failed(errno);
    }
    g_fired = 0;
    previous_alarm_time_left_ = set(seconds);
    creation_time_ = local_alarm_start_;
}

double Alarm::set(double seconds) {
    refuse_nan(seconds);
    local_alarm_length_ = seconds < 0 ? 0 : seconds;
    local_alarm_start_ = detail::wall_seconds();
    const double length = std::min(local_alarm_length_, MAX_SECONDS);
    itimerval next{}, old{};
    if (fractional(length)) {
        const double whole = std::floor(length);
        next.it_value.tv_sec = static_cast<time_t>(whole);
        // At least 1 µs: a zero value would cancel the alarm instead.
        next.it_value.tv_usec = std::max<suseconds_t>(1, static_cast<suseconds_t>((length - whole) * 1e6));
        ::setitimer(ITIMER_REAL, &next, &old);
        return double(old.it_value.tv_sec) + double(old.it_value.tv_usec) / 1e6;
    }
    return ::alarm(static_cast<unsigned>(length));
}

double Alarm::get_remaining() const {
    return local_alarm_length_ - double(detail::wall_seconds() - local_alarm_start_);
}

Alarm::~Alarm() {
    ErrnoGuard keep;
    ::alarm(0);
    // The disposition read from the system at construction: putting it
    // back cannot fail.
    ::sigaction(SIGALRM, &previous_action_, nullptr);
    if (previous_alarm_time_left_ > 0) {
        const long left =
            static_cast<long>(previous_alarm_time_left_ - double(detail::wall_seconds() - creation_time_));
        ::alarm(left > 0 ? static_cast<unsigned>(left) : 1U);
    }
}

}  // namespace Velmor

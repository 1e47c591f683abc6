#include "Velmor/Alarm.hpp"

#include <sys/time.h>
#include <unistd.h>

#include <cmath>
#include <cstring>

#include "Velmor/ErrnoGuard.hpp"

namespace Velmor {

namespace {

volatile std::sig_atomic_t g_fired = 0;

extern "C" void record_alarm(int) { g_fired = 1; }

bool fractional(double seconds) { return seconds != std::floor(seconds); }

}  // namespace

bool Alarm::fired() noexcept { return g_fired != 0; }

Alarm::Alarm(double seconds, Handler handler) {
    ErrnoGuard keep;
    // The handler first: a short alarm must not fire under the old one
    // (SIGALRM's default ends the process).
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler ? handler : record_alarm;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: waits come back with EINTR
    g_fired = 0;
    ::sigaction(SIGALRM, &sa, &previous_action_);
    previous_alarm_time_left_ = set(seconds);
    creation_time_ = local_alarm_start_;
}

double Alarm::set(double seconds) {
    local_alarm_length_ = seconds < 0 ? 0 : seconds;
    local_alarm_start_ = std::time(nullptr);
    itimerval next{}, old{};
    if (fractional(local_alarm_length_)) {
        const double whole = std::floor(local_alarm_length_);
        next.it_value.tv_sec = static_cast<time_t>(whole);
        next.it_value.tv_usec = static_cast<suseconds_t>((local_alarm_length_ - whole) * 1e6);
        ::setitimer(ITIMER_REAL, &next, &old);
        return double(old.it_value.tv_sec) + double(old.it_value.tv_usec) / 1e6;
    }
    return ::alarm(static_cast<unsigned>(local_alarm_length_));
}

double Alarm::get_remaining() const {
    return local_alarm_length_ - double(std::time(nullptr) - local_alarm_start_);
}

Alarm::~Alarm() {
    ErrnoGuard keep;
    ::alarm(0);
    ::sigaction(SIGALRM, &previous_action_, nullptr);
    if (previous_alarm_time_left_ > 0) {
        const long left =
            static_cast<long>(previous_alarm_time_left_ - double(std::time(nullptr) - creation_time_));
        ::alarm(left > 0 ? static_cast<unsigned>(left) : 1U);
    }
}

}  // namespace Velmor

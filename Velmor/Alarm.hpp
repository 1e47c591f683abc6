// Velmor::Alarm: a scoped SIGALRM alarm that restores the previous alarm and
// handler when it goes away.
//
// A handler runs in signal context: it may only set a flag (a handler must
// never throw).  The handler is installed without SA_RESTART, so a blocking
// call returns EINTR when the alarm fires.  With no handler given, a
// handler the caller installed stays; only in place of the default
// disposition (which ends the process) the alarm installs one that records
// that it fired (fired()), for waits that check it.
// Fractional lengths use the interval timer, whole seconds alarm().
// Objects live on the stack only, nested ones restore each other in
// reverse order; the outer alarm fires about when it was first set for, at
// least 1 second after the inner one ends.
#pragma once

#include <csignal>
#include <ctime>

namespace Velmor {

class Alarm {
  public:
    using Handler = void (*)(int);

    /// Installs handler (or the recording one, see above), then arms the
    /// alarm for seconds (0: no alarm; longer than 2^32 - 1 seconds: that
    /// long).  Throws PlainError for NaN, and when the handler cannot be
    /// installed; nothing is changed then.
    explicit Alarm(double seconds = 0, Handler handler = nullptr);
    ~Alarm();
    Alarm(const Alarm&) = delete;
    Alarm& operator=(const Alarm&) = delete;

    /// Arms anew (0 cancels); returns what was left of the previous alarm.
    /// Throws PlainError for NaN.
    double set(double seconds);
    double get_length() const { return local_alarm_length_; }
    /// The length minus the whole seconds since the alarm was last set.
    double get_remaining() const;

    /// True once the recording handler ran since it was installed.
    static bool fired() noexcept;

  private:
    double local_alarm_length_ = 0;
    std::time_t local_alarm_start_ = 0;
    std::time_t creation_time_ = 0;
    double previous_alarm_time_left_ = 0;
    struct sigaction previous_action_ {};
};

}  // namespace Velmor

/*
 * Reads the clocks through one raw system call wrapper that turns a -1 into an exception, and
 * sleeps by a select() with only a timeout. time() is derived from clock_gettime(), while sleep()
 * checks its argument and reports its errors itself.
 */
#include "Velmor/TimeHiRes.hpp"

#include <sys/select.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <ctime>

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Exception.hpp"
#include "Velmor/detail/Runtime.hpp"

namespace Velmor::TimeHiRes {

namespace {

// The x86-64 numbers; the kernel's own names where they exist.
constexpr long NR_CLOCK_GETTIME = 228;
constexpr long NR_GETTIMEOFDAY = 96;
static_assert(sizeof(struct timespec) == 16 && sizeof(struct timeval) == 16,
              "the kernel layouts are two 64-bit integers");
#ifdef __x86_64__
// Where the system headers name the calls, the build stops if the numbers above disagree.
static_assert(SYS_clock_gettime == NR_CLOCK_GETTIME && SYS_gettimeofday == NR_GETTIMEOFDAY);
#endif

}  // namespace

void _get_time_from_syscall(long number, long arg1, void* arg2) {
    ErrnoGuard keep;
    if (::syscall(number, arg1, arg2) == -1) {
        // Saved at once, because building the exception may change errno.
        const int error = errno;
        throw Exception::create("System::CallFailed", "The system call [_1] failed because of an error: [_2]",
                                Array{Value(number), Value(errno_text(error))},
                                Object{{"call", Value(number)}, {"error", Value(error)}});
    }
}

Timespec clock_gettime() {
    struct timespec ts {};
    _get_time_from_syscall(NR_CLOCK_GETTIME, CLOCK_REALTIME, &ts);
    return {static_cast<std::int64_t>(ts.tv_sec), static_cast<std::int64_t>(ts.tv_nsec)};
}

double time() {
    const Timespec t = clock_gettime();
    // A double near the present epoch resolves only about a quarter of a microsecond, so use
    // clock_gettime() where nanoseconds matter.
    return static_cast<double>(t.sec) + static_cast<double>(t.nsec) / 1e9;
}

Timeval gettimeofday() {
    struct timeval tv {};
    // This call takes its buffer as first argument, hence the cast to long; the null second one is
    // the unused time zone.
    _get_time_from_syscall(NR_GETTIMEOFDAY, reinterpret_cast<long>(&tv), nullptr);
    return {static_cast<std::int64_t>(tv.tv_sec), static_cast<std::int64_t>(tv.tv_usec)};
}

double sleep(double seconds) {
    detail::check_term();
    {
        ErrnoGuard keep;
        struct timeval tv {};
        int rc = -1;
        // Stays EINVAL when the range test below fails, so negative, infinite, NaN and huge times
        // throw without reaching select(). The upper bound also keeps the conversion to time_t in
        // range.
        int error = EINVAL;
        if (std::isfinite(seconds) && seconds >= 0 && seconds < 1e15) {
            double whole = 0;
            const double frac = std::modf(seconds, &whole);
            tv.tv_sec = static_cast<time_t>(whole);
            // Round to the microsecond, carrying into the seconds.
            auto usec = static_cast<long>(std::llround(frac * 1e6));
            // For 1.9999996 the fraction rounds to 1000000 microseconds, which is no valid
            // tv_usec; the carry makes it 2 seconds and 0.
            if (usec >= 1000000) {
                tv.tv_sec += 1;
                usec -= 1000000;
            }
            tv.tv_usec = usec;
            rc = ::select(0, nullptr, nullptr, nullptr, &tv);
            error = errno;
        }
        if (rc == -1 && error != EINTR) {
            throw Exception::create("System::SleepFailed",
                                    "The system failed to sleep for [_1] seconds because of an error: [_2]",
                                    Array{Value(seconds), Value(errno_text(error))}, Object{{"error", Value(error)}});
        }
    }
    detail::check_term();
    // This is the time asked for, not the time slept, even when a signal cut the wait short.
    return seconds;
}

}  // namespace Velmor::TimeHiRes

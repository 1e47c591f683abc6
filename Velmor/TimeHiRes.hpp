// Velmor::TimeHiRes: sub-second clocks and sleeps for every poll loop.
//
// The clocks are read straight from the kernel by system call number
// (clock_gettime with CLOCK_REALTIME, gettimeofday), the sleep is a select()
// on no descriptors.  Nothing here keeps state, opens a descriptor or
// changes the caller's errno.
#pragma once

#include <cstdint>

namespace Velmor::TimeHiRes {

/// Seconds and nanoseconds (struct timespec).
struct Timespec {
    std::int64_t sec = 0;
    std::int64_t nsec = 0;
};

/// Seconds and microseconds (struct timeval).
struct Timeval {
    std::int64_t sec = 0;
    std::int64_t usec = 0;
};

/// The real-time clock.  Throws System::CallFailed when the call fails.
Timespec clock_gettime();

/// Seconds since the epoch with the fraction: sec + nsec / 1e9.
double time();

/// The time of day.  Throws System::CallFailed when the call fails.
Timeval gettimeofday();

/// Sleeps `seconds` (fractions allowed) and returns them.  A signal ends
/// the sleep early without an error; a pending SIGTERM throws
/// ExitRequest{143} (detail::check_term) before and after the wait.  Any other
/// failure (a negative time) throws System::SleepFailed.
double sleep(double seconds);

/// Makes system call `number` with two arguments; the buffer behind a
/// pointer argument is filled in place.  Throws System::CallFailed (with the
/// error) when the call returns -1; errno is left as it was.
void _get_time_from_syscall(long number, long arg1, void* arg2);

}  // namespace Velmor::TimeHiRes

/*
 * Reads from pipes fed by forked writers and checks where the data goes and which limit ends the
 * reading. Constructing a ReadMultipleFH does all the reading, so its results can be asked for as
 * soon as the constructor returns. A pipe ends only when every copy of its write end is closed, so
 * the tests that read to the end close the parent's copy first.
 */
#include "Velmor/ReadMultipleFH.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <ctime>
#include <optional>

#include "Velmor/Finally.hpp"
#include "Velmor/detail/Deadline.hpp"
#include "Velmor/detail/Signal.hpp"
#include "Velmor/detail/Child.hpp"
#include "Velmor/detail/Runtime.hpp"
#include <sys/time.h>

namespace Velmor {
namespace {

// A forked writer: n pieces of text, pause seconds apart, then end.
pid_t writer(int fd, int n, double pause, const char* piece) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (int i = 0; i < n; ++i) {
            if (::write(fd, piece, std::strlen(piece)) < 0) ::_exit(1);
            // Splits the pause into whole seconds and nanoseconds, because nanosleep refuses a
            // nanosecond part of a full second or more. A pause of 0.2 gives 0 seconds and
            // 200000000 nanoseconds.
            const timespec ts{static_cast<time_t>(pause), static_cast<long>((pause - double(time_t(pause))) * 1e9)};
            ::nanosleep(&ts, nullptr);
        }
        ::_exit(0);
    }
    return pid;
}

// The kill comes first, because a writer may still have many pauses ahead and waitpid would sit
// through them. A writer that has already ended stays a zombie until it is waited for, so its
// process ID is still its own.
void reap(pid_t pid) {
    ::kill(pid, SIGKILL);
    int st;
    ::waitpid(pid, &st, 0);
}

TEST(ReadMultipleFH, ReadsEveryPipeToItsEnd) {
    detail::Pipe a, b;
    ASSERT_TRUE(detail::make_pipe(a));
    ASSERT_TRUE(detail::make_pipe(b));
    a.write.reset();  // ends at once
    const pid_t pid = writer(b.write.get(), 5, 0.05, "xy");
    // The writer keeps its own copy. This one must go before the second fork too, or the second
    // writer would inherit it and hold the pipe open.
    b.write.reset();
    std::string mine = "old:";
    std::string forwarded;
    Quill::IO::Callback::Write sink([&](std::string_view t) { forwarded += t; });
    detail::Pipe c;
    ASSERT_TRUE(detail::make_pipe(c));
    const pid_t pid2 = writer(c.write.get(), 3, 0.01, "abc");
    c.write.reset();
    // Shows the three kinds of target: without one the data goes to an internal buffer, a string
    // is appended to and keeps its "old:", and a callback gets the data while no buffer exists. A
    // limit of 0 means none.
    ReadMultipleFH r({.filehandles = {{a.read.get()}, {b.read.get(), &mine}, {c.read.get(), &sink}},
                      .timeout = 0, .read_timeout = 0});
    EXPECT_EQ(r.did_finish(), 1);
    EXPECT_EQ(r.timed_out(), 0);
    EXPECT_EQ(*r.get_buffer(a.read.get()), "");
    EXPECT_EQ(mine, "old:xyxyxyxyxy");
    EXPECT_EQ(forwarded, "abcabcabc");
    EXPECT_EQ(r.get_buffer(c.read.get()), nullptr);
    reap(pid);
    reap(pid2);
}

TEST(ReadMultipleFH, DescriptorGivenTwiceTakesTheLaterEntry) {
    detail::Pipe p;
    ASSERT_TRUE(detail::make_pipe(p));
    ASSERT_EQ(::write(p.write.get(), "both", 4), 4);
    p.write.reset();
    std::string forwarded;
    Quill::IO::Callback::Write sink([&](std::string_view t) { forwarded += t; });
    ReadMultipleFH r({.filehandles = {{p.read.get(), &sink}, {p.read.get()}}});
    ASSERT_NE(r.get_buffer(p.read.get()), nullptr);
    EXPECT_EQ(*r.get_buffer(p.read.get()), "both");
    EXPECT_EQ(forwarded, "");
}

TEST(ReadMultipleFH, LimitsEndTheReading) {
    // The last value is the limit expected to end the reading, which timed_out returns. In the
    // first row the 3-second pause exceeds the read limit of 1. In the second, pieces arrive every
    // 0.2 seconds and keep that limit from running out, so the overall 1.2 applies.
    struct Case {
        int pieces;
        double pause, timeout, read_timeout, expect;
    } cases[] = {
        {3, 3, 0, 1, 1},        // a silence longer than the read limit
        {100, 0.2, 1.2, 1, 1.2},  // steady output against the overall limit
    };
    for (const auto& c : cases) {
        detail::Pipe p;
        ASSERT_TRUE(detail::make_pipe(p));
        const pid_t pid = writer(p.write.get(), c.pieces, c.pause, "t");
        p.write.reset();
        const double start = detail::monotonic_seconds();
        ReadMultipleFH r({.filehandles = {{p.read.get()}}, .timeout = c.timeout, .read_timeout = c.read_timeout});
        // The 2 seconds of slack allow for a busy machine and still stay well below the 9 and 20
        // seconds that the writers would take.
        EXPECT_LT(detail::monotonic_seconds() - start, c.expect + 2);
        EXPECT_EQ(r.did_finish(), 0);
        EXPECT_EQ(r.timed_out(), c.expect);
        reap(pid);
    }
}

// Does nothing, but has to be installed: a caught signal interrupts the wait, while SIGALRM by
// default would end the process.
extern "C" void read_multiple_on_alarm(int) {}

TEST(ReadMultipleFH, InterruptedWaitsStillCountAgainstTheLimit) {
    detail::ScopedSignal alrm(SIGALRM, read_multiple_on_alarm);
    detail::Pipe p;
    ASSERT_TRUE(detail::make_pipe(p));
    std::optional<ReadMultipleFH> r;
    double waited = 0;
    {
        // Fires every 0.1 seconds, about ten times within the limit of 1 second. If each
        // interruption started the wait afresh, the constructor would never return, since the
        // write end stays open and silent.
        itimerval every{{0, 100000}, {0, 100000}};
        ::setitimer(ITIMER_REAL, &every, nullptr);
        // Off however the scope is left, before the handler goes: a
        // repeating timer under the default disposition would end the
        // test program.
        Finally timer_off([] {
            itimerval off{};
            ::setitimer(ITIMER_REAL, &off, nullptr);
        });
        const double start = detail::monotonic_seconds();
        r.emplace(ReadMultipleFH::Options{.filehandles = {{p.read.get()}}, .timeout = 1});
        waited = detail::monotonic_seconds() - start;
    }
    // The lower bound shows that an interruption does not end the reading early either.
    EXPECT_GE(waited, 0.9);
    EXPECT_EQ(r->timed_out(), 1);
    EXPECT_EQ(*r->get_buffer(p.read.get()), "");
}

TEST(ReadMultipleFH, ShortestWait) {
    // The first argument is the shortest wait so far, if there is one; the second is a further
    // limit, where 0 means none. So 3 with 0 stays 3, and 8 with 5 becomes 5.
    EXPECT_EQ(ReadMultipleFH::_get_shortest_timeout(std::nullopt, 0), std::nullopt);
    EXPECT_EQ(ReadMultipleFH::_get_shortest_timeout(std::nullopt, 5), 5);
    EXPECT_EQ(ReadMultipleFH::_get_shortest_timeout(3, 0), 3);
    EXPECT_EQ(ReadMultipleFH::_get_shortest_timeout(3, 5), 3);
    EXPECT_EQ(ReadMultipleFH::_get_shortest_timeout(8, 5), 5);
    EXPECT_THROW(ReadMultipleFH({.filehandles = {}, .read_timeout = -1}), PlainError);
}

}  // namespace
}  // namespace Velmor

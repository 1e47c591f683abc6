// System calls by name, scoped alarms, daemonising and UNIX sockets.
#include "Velmor/Syscall.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <ctime>
#include <cstddef>
#include <cstring>
#include <string>

#include "Velmor/Alarm.hpp"
#include "Velmor/Exception.hpp"
#include "Velmor/ForkSync.hpp"
#include "Velmor/detail/Io.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/detail/UniqueFd.hpp"
#include "Velmor/Signal/Numbers.hpp"
#include "Velmor/Socket/UNIX/Micro.hpp"
#include "Velmor/Sys/Setsid.hpp"
#include "tests/unit/support/Seccomp.hpp"

namespace Velmor {
namespace {

TEST(Syscall, ByName) {
    EXPECT_THROW(Syscall::syscall("fork"), PlainError);
    EXPECT_EQ(Syscall::syscall("getsid", {0}), ::getsid(0));
    errno = 42;
    try {
        Syscall::syscall("close", {-1});
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.type(), "System::CallFailed");
        EXPECT_EQ(e.get("error").to_int(), EBADF);
        EXPECT_EQ(e.get("call").to_string(), "close");
    }
    EXPECT_EQ(errno, 42);
    EXPECT_EQ(Syscall::name_to_number("setsid"), 112);
    EXPECT_EQ(Signal::Numbers::SIGNAL_NUMBER.at("TERM"), SIGTERM);
}

void nap(double s) {
    timespec ts{static_cast<time_t>(s), static_cast<long>((s - double(time_t(s))) * 1e9)};
    while (::nanosleep(&ts, &ts) != 0) {
    }
}

// Alarms belong to the process: each case runs in a forked child and
// reports what was left of the outer alarm after the inner one went away.
long outer_left_after(unsigned outer_s, unsigned inner_s, double nap_s) {
    return ForkSync::do_in_child_scalar([=] {
               Alarm outer(outer_s);
               {
                   Alarm inner(inner_s);
                   nap(nap_s);
               }
               return Value(static_cast<long>(::alarm(0)));
           })
        .to_int();
}

TEST(Alarm, NestedAlarmsRestoreTheOuterOne) {
    const long left = outer_left_after(10, 5, 1.2);
    EXPECT_GE(left, 8);
    EXPECT_LE(left, 9);
    // The outer alarm's time passed while the inner one ran: it fires 1 s on.
    EXPECT_EQ(outer_left_after(1, 3, 1.6), 1);
    const Value fractional = ForkSync::do_in_child_scalar([] {
        Alarm a(0.3);
        itimerval now{};
        ::getitimer(ITIMER_REAL, &now);
        const bool armed = now.it_value.tv_sec == 0 && now.it_value.tv_usec > 0;
        nap(0.6);
        return Value(armed && Alarm::fired() && a.get_length() == 0.3);
    });
    EXPECT_EQ(fractional, Value(true));
}

volatile std::sig_atomic_t g_callers_alarm = 0;
extern "C" void callers_alarm_handler(int) { g_callers_alarm = 1; }

// An alarm without a handler of its own leaves the caller's handler in
// place: it fires there, and is still there afterwards.
TEST(Alarm, WithoutAHandlerKeepsTheCallersOne) {
    const Value kept = ForkSync::do_in_child_scalar([] {
        struct sigaction sa {};
        sa.sa_handler = callers_alarm_handler;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGALRM, &sa, nullptr);
        {
            Alarm a(0.2);
            nap(0.5);
        }
        struct sigaction now {};
        ::sigaction(SIGALRM, nullptr, &now);
        return Value(g_callers_alarm == 1 && !Alarm::fired() && now.sa_handler == callers_alarm_handler);
    });
    EXPECT_EQ(kept, Value(true));
}

// Lengths no timer can hold: NaN is refused before anything changes;
// infinity and 2^32 seconds or more are armed for the longest alarm.
TEST(Alarm, LengthsOutOfRange) {
    const Value results = ForkSync::do_in_child_scalar([] {
        Array out;
        try {
            Alarm a(std::nan(""));
            out.push_back("armed");
        } catch (const PlainError& e) {
            struct sigaction now {};
            ::sigaction(SIGALRM, nullptr, &now);
            out.push_back(std::string(e.what()) + (now.sa_handler == SIG_DFL ? " (unchanged)" : " (changed)"));
        }
        for (const double length : {4294967296.0, 1e300, HUGE_VAL, 4294967296.5}) {
            Alarm a(length);
            itimerval now{};
            ::getitimer(ITIMER_REAL, &now);
            out.push_back(static_cast<long>(now.it_value.tv_sec) >= 4294967290L);
        }
        return Value(out);
    });
    EXPECT_EQ(results, Value(Array{"An alarm's length must be a number of seconds, not NaN. (unchanged)", true, true,
                                   true, true}));
}

TEST(FullDaemonize, CallerSeesHowTheDetachedProcessEnded) {
    struct Case {
        int how;  // exit code, or -signal
        int status;
    } cases[] = {{7, 7 << 8}, {0, 0}, {-SIGKILL, (128 + SIGKILL) << 8}};
    for (const auto& c : cases) {
        const pid_t session = ::getsid(0);
        if (Sys::Setsid::full_daemonize({.keep_parent = true}) == 0) {
            // The grandchild: a new session, and it leaves at once.
            if (::getsid(0) == session || ::getsid(0) == ::getpid()) ::_exit(99);
            if (c.how < 0) ::raise(-c.how);
            ::_exit(c.how);
        }
        EXPECT_EQ(detail::child_status(), c.status) << c.how;
    }
}

// A child whose new session fails reports and ends: only the caller comes
// back from full_daemonize, with the error number as the child's status.
TEST(FullDaemonize, AChildThatFailsEndsThereAndReports) {
    detail::Pipe said, err;
    ASSERT_TRUE(detail::make_pipe(said));
    ASSERT_TRUE(detail::make_pipe(err));
    const pid_t caller = ::fork();
    ASSERT_GE(caller, 0);
    if (caller == 0) {
        ::dup2(err.write.get(), 2);
        velmor_test::fail_syscall_from_now_on(SYS_setsid, EPERM);
        std::string line;
        try {
            line = Sys::Setsid::full_daemonize({.keep_parent = true}) == 0
                       ? "detached"
                       : "caller " + std::to_string(detail::child_status());
        } catch (const std::exception& e) {
            line = std::string("threw ") + e.what();
        }
        line += '\n';
        (void)!::write(said.write.get(), line.data(), line.size());
        ::_exit(0);
    }
    said.write.reset();
    err.write.reset();
    std::string lines, report;
    ASSERT_TRUE(detail::read_to_end(said.read.get(), lines).ok());
    ASSERT_TRUE(detail::read_to_end(err.read.get(), report).ok());
    int status = 0;
    ASSERT_EQ(::waitpid(caller, &status, 0), caller);
    EXPECT_EQ(lines, "caller " + std::to_string(EPERM << 8) + "\n");
    EXPECT_EQ(report, "The system failed to start a new session for a detached process: Operation not permitted\n");
}

TEST(SocketUnixMicro, AddressesAndConnections) {
    using namespace Socket::UNIX::Micro;
    EXPECT_NO_THROW(micro_sockaddr_un(std::string(107, 'p')));
    try {
        micro_sockaddr_un(std::string(108, 'p'));
        FAIL();
    } catch (const PlainError& e) {
        EXPECT_NE(std::string(e.what()).find(" 1 byte"), std::string::npos) << e.what();
    }
    const std::string abstract = std::string(1, '\0') + "rekindle-test";
    EXPECT_EQ(unpack_sockaddr_un(micro_sockaddr_un(abstract)), abstract);
    EXPECT_EQ(unpack_sockaddr_un(micro_sockaddr_un("/run/x.sock")), "/run/x.sock");

    // A real listener under an abstract name unique to this test.
    const std::string name = std::string(1, '\0') + "rekindle-micro-test-" + std::to_string(::getpid());
    detail::UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, name.data(), name.size());
    ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&addr),
                     static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size())),
              0);
    ASSERT_EQ(::listen(listener.get(), 1), 0);
    detail::UniqueFd client;
    EXPECT_TRUE(connect(client, name));
    detail::UniqueFd other;
    EXPECT_FALSE(connect(other, name + "-missing"));
}

}  // namespace
}  // namespace Velmor

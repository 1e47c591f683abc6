// System calls by name, scoped alarms, daemonising and UNIX sockets.
#include "Velmor/Syscall.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <cstddef>
#include <cstring>

#include "Velmor/Alarm.hpp"
#include "Velmor/Exception.hpp"
#include "Velmor/ForkSync.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/Signal/Numbers.hpp"
#include "Velmor/Socket/UNIX/Micro.hpp"
#include "Velmor/Sys/Setsid.hpp"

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

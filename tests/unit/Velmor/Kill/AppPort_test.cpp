/*
 * Tests finding and ending the processes that listen on given ports. The first test feeds literal
 * socket tables, in the layout of the kernel's /proc/net files, to the parser. The second runs the
 * whole path in a forked child with its own network namespace, where a further child holds a real
 * port; the child's exit status carries the verdict back, as test assertions made there would not
 * reach the parent.
 */
#include "Velmor/Kill/AppPort.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

#include "Velmor/Local.hpp"

namespace Velmor::Kill::AppPort {
namespace {

TEST(AppPort, SocketTablesGiveListenersOnly) {
    const char* tcp =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 4242 1 0 100 0 0 10 0\n"
        "   1: 0100007F:1F90 0100007F:C350 01 00000000:00000000 00:00000000 00000000     0        0 4343 1 0 20 4 0 10 -1\n"
        "   2: 00000000:0019 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 0 1\n"
        "   3: garbage\n";
    auto l = parse_socket_table(tcp, false, false);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].address, "127.0.0.1");
    EXPECT_EQ(l[0].port, 8080);
    EXPECT_EQ(l[0].inode, 4242u);

    // An IPv6 address is four such words, each swapped on its own, so the final 01000000 gives
    // ::1.
    const char* tcp6 =
        "  sl  local_address                         remote_address                        st tx_queue rx_queue tr "
        "tm->when retrnsmt   uid  timeout inode\n"
        "   0: 00000000000000000000000001000000:0035 00000000000000000000000000000000:0000 0A 00000000:00000000 "
        "00:00000000 00000000     0        0 777 1 0 100 0 0 10 0\n";
    l = parse_socket_table(tcp6, true, false);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].address, "::1");
    EXPECT_EQ(l[0].port, 53);

    // UDP has no listening state: 07 marks an unconnected socket, which counts as a listener, and
    // 01 a connected one, which does not.
    const char* udp =
        "   sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode ref pointer "
        "drops\n"
        "  1: 00000000:0035 00000000:0000 07 00000000:00000000 00:00000000 00000000   101        0 888 2 0 0\n"
        "  2: 0100007F:0036 0100007F:0035 01 00000000:00000000 00:00000000 00000000   101        0 889 2 0 0\n";
    l = parse_socket_table(udp, false, true);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].address, "0.0.0.0");
    EXPECT_EQ(l[0].port, 53);
}

// Binds to port 0, so the kernel picks a free one, and reads the choice back into port. Returns
// the listening descriptor, or -1 if a step fails.
int listen_loopback(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 1) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return -1;
    port = ntohs(a.sin_port);
    return fd;
}

// A listener in a child of ours, in a network namespace of its own: the
// holder is ended, an excluded address is spared, and so is the caller.
TEST(AppPort, EndsTheHolderAndSparesExcludedAddressesAndTheCaller) {
    // Making a network namespace and raising its interface need root.
    ASSERT_EQ(::geteuid(), 0u);
    std::fflush(nullptr);
    const pid_t tester = ::fork();
    if (tester == 0) {
        // Each step that can fail returns its own number, so the exit status tells how far the run
        // came; 0 means that everything held.
        auto run = [] {
            if (::unshare(CLONE_NEWNET) != 0) return 2;
            const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            ifreq ifr{};
            std::strcpy(ifr.ifr_name, "lo");
            if (::ioctl(s, SIOCGIFFLAGS, &ifr) != 0) return 3;
            ifr.ifr_flags |= IFF_UP;
            if (::ioctl(s, SIOCSIFFLAGS, &ifr) != 0) return 4;
            Local term(TERM_WAIT, 2.0);
            for (bool excluded : {true, false}) {
                int fds[2];
                if (::pipe2(fds, O_CLOEXEC) != 0) return 5;
                const pid_t holder = ::fork();
                if (holder == 0) {
                    int port = 0;
                    if (listen_loopback(port) < 0) ::_exit(1);
                    (void)!::write(fds[1], &port, sizeof port);
                    for (;;) ::pause();
                }
                int port = 0;
                // The holder writes its port only after listen succeeded, so this read also waits
                // until there is something to find.
                if (::read(fds[0], &port, sizeof port) != sizeof port) return 6;
                Options opts{.ports = {port}};
                if (excluded) opts.exclude_ips = {"127.0.0.1"};
                const auto hit = kill_apps_on_ports(opts);
                if (excluded) {
                    if (!hit.empty()) return 7;
                    ::kill(holder, SIGKILL);
                }
                // Ended by the signal (and perhaps reaped by the killer).
                int status = 0;
                const pid_t r = ::waitpid(holder, &status, 0);
                // ECHILD means that the killer has already collected the child, which also proves
                // that it ended.
                const bool ended = (r < 0 && errno == ECHILD) || (r == holder && WIFSIGNALED(status));
                if (!excluded && (hit != std::vector<pid_t>{holder} || !ended)) return 8;
            }
            // Now the caller itself is the only listener, and the result must be empty.
            int own_port = 0;
            if (listen_loopback(own_port) < 0) return 9;
            return kill_apps_on_ports({.ports = {own_port}}).empty() ? 0 : 10;
        };
        ::_exit(run());
    }
    int status = 0;
    ::waitpid(tester, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace Velmor::Kill::AppPort

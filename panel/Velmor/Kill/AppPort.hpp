// Velmor::Kill::AppPort: ends the processes that hold a service's ports, so
// that a retried start can bind them.
//
// The listeners are found in the kernel's socket tables of this network
// namespace (PROC_DIR/net/{tcp,tcp6,udp,udp6}: listening TCP sockets and
// unconnected UDP sockets), and their owners through the socket links of
// every process's fd directory; no other program is run.  The calling
// process and its ancestors are never signalled, nor PIDs below 2.  The
// owners are ended through Velmor::Kill's safe killing (each pinned as it is
// picked): SIGTERM first, then SIGKILL for those still alive after
// TERM_WAIT seconds.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace Velmor::Kill::AppPort {

/// Print a line on standard output for each process ended.
inline bool VERBOSE = false;
/// The process file system (tests point it elsewhere to parse fixtures).
inline std::string PROC_DIR = "/proc";
/// Seconds between SIGTERM and SIGKILL.
inline double TERM_WAIT = 5;

struct Options {
    std::vector<int> ports{};
    bool verbose = false;
    /// Local addresses ("127.0.0.1", "::1") whose sockets are spared.
    std::vector<std::string> exclude_ips{};
};

/// One socket of the tables that holds a port.
struct Listener {
    std::string address;  // local address as text ("0.0.0.0", "::")
    int port = 0;
    unsigned long inode = 0;
};

/// The PIDs that held the ports and were asked to end (empty when nothing
/// held them).
std::vector<pid_t> kill_apps_on_ports(const Options& opts);

/// The holding sockets of one table's text: listening TCP sockets (`udp`
/// false) or unconnected UDP sockets; lines that do not parse are skipped.
std::vector<Listener> parse_socket_table(std::string_view text, bool ipv6, bool udp);

}  // namespace Velmor::Kill::AppPort

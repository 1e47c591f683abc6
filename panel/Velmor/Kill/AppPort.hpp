// Velmor::Kill::AppPort: ends the processes that hold a service's ports, so
// that a retried start can bind them.
//
// The listeners are found in the kernel's socket tables of this network
// namespace (PROC_DIR/net/{tcp,tcp6,udp,udp6}: listening TCP sockets and
// unconnected UDP sockets), and their owners through the socket links of
// every process's fd directory; no other program is run.  The calling
// process and its ancestors are never signalled, nor PIDs below 2.  Each
// owner is held through a process descriptor (pidfd) from the moment it is
// confirmed, so a PID recycled meanwhile is never hit.  SIGTERM first, then
// SIGKILL for those still alive after TERM_WAIT seconds.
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
/// Seconds between SIGTERM and SIGKILL, and after SIGKILL.
inline double TERM_WAIT = 5;
inline double KILL_WAIT = 2;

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

/// The PIDs that were signalled (empty when nothing held the ports).  The
/// SIGTERM flag of the command ends the wait (ExitRequest{143}).
std::vector<pid_t> kill_apps_on_ports(const Options& opts);

/// The holding sockets of one table's text: listening TCP sockets (`udp`
/// false) or unconnected UDP sockets; lines that do not parse are skipped.
std::vector<Listener> parse_socket_table(std::string_view text, bool ipv6, bool udp);

/// The PID and its ancestors, by the parent links of PROC_DIR/<pid>/stat.
std::vector<pid_t> lineage(pid_t pid);

}  // namespace Velmor::Kill::AppPort

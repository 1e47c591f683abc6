// Velmor::Sys::Setsid: detaching a process from its parent and terminal.
#pragma once

#include <sys/types.h>

#include <vector>

namespace Velmor::Sys::Setsid {

/// Seconds the processes of a session that outlived its time limit get
/// between SIGTERM and SIGKILL.
inline double END_GRACE = 5;

struct FullDaemonizeOptions {
    /// True: the caller comes back after the detached process has ended.
    bool keep_parent = false;
    /// Descriptors above 2 the detached process keeps.  Every other one is
    /// closed in the forked children at once, so neither the helper that
    /// waits nor the detached process ever holds one of the caller's (the
    /// run lock's above all: a helper that outlived a killed caller would
    /// hold it on).  The helper keeps none of these either.
    std::vector<int> keep_fds{};
    /// With keep_parent: the seconds the detached process may run (0: no
    /// limit).  Then, and when the helper gets SIGTERM, every process of the
    /// detached session gets SIGTERM, SIGKILL after END_GRACE seconds.  The
    /// helper enforces it, so it holds even when the caller was killed.
    double timeout = 0;
    /// With keep_parent: set to true when the limit (or SIGTERM) ended the
    /// session, else false.
    bool* ended_by_limit = nullptr;
};

/// Two forks and a new session.  Returns 0 in the detached grandchild (new
/// session, no controlling terminal, parent gone, only descriptors 0-2 and
/// keep_fds).  In the caller: with keep_parent, the PID of the intermediate
/// child after it ended, with the last child status set to its wait status,
/// which carries the grandchild's exit code (128 + the signal when a signal
/// killed it, never 0); without it, the caller ends: ExitRequest{0} is
/// thrown.  Throws System::ForkFailed when the first fork fails, PlainError
/// when the report pipe cannot be made.  A child whose setsid or second fork
/// fails never returns: it reports on standard error and ends with the error
/// number (the exit status the keep_parent caller sees).
pid_t full_daemonize(FullDaemonizeOptions options = {});

/// Sends sig to every live process of the session sid except the caller;
/// returns how many were signalled.
int signal_session(pid_t sid, int sig) noexcept;

}  // namespace Velmor::Sys::Setsid

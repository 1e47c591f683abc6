// Velmor::Sys::Setsid: detaching a process from its parent and terminal.
#pragma once

#include <sys/types.h>

namespace Velmor::Sys::Setsid {

struct FullDaemonizeOptions {
    /// True: the caller comes back after the detached process has ended.
    bool keep_parent = false;
};

/// Two forks and a new session.  Returns 0 in the detached grandchild (new
/// session, no controlling terminal, parent gone).  In the caller: with
/// keep_parent, the PID of the intermediate child after it ended, with the
/// last child status set to its wait status, which carries the grandchild's
/// exit code (128 + the signal when a signal killed it, never 0); without
/// it, the caller ends: ExitRequest{0} is thrown.  Throws System::ForkFailed
/// when the first fork fails.  A child whose setsid or second fork fails
/// never returns: it reports on standard error and ends with the error
/// number (the exit status the keep_parent caller sees).
pid_t full_daemonize(FullDaemonizeOptions options = {});

}  // namespace Velmor::Sys::Setsid

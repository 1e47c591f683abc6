#include "Velmor/Sys/Setsid.hpp"

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

#include "Velmor/Exception.hpp"
#include "Velmor/Kill/Single.hpp"
#include "Velmor/detail/Signal.hpp"
#include "Velmor/detail/Child.hpp"
#include "Velmor/detail/ErrorText.hpp"
#include "Velmor/detail/Io.hpp"
#include "Velmor/detail/Runtime.hpp"

namespace Velmor::Sys::Setsid {

namespace {

constexpr long SETSID_NUMBER = 112;

pid_t fork_or_throw() {
    // The C++ standard streams stay synchronised with stdio (nothing here
    // turns that off), so this flushes them too.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) throw Exception::create("System::ForkFailed", Object{{"error", errno}});
    return pid;
}

// The exit status that tells the waiting caller how the grandchild ended:
// its exit code, or 128 + the signal that killed it (never 0 for a crash).
int exit_status_for(int status) {
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

// The child's end after a failed step: the reason on standard error, and
// the error number as the exit status the waiting caller sees.
[[noreturn]] void child_fails(const char* step, int error) noexcept {
    detail::write_stderr(std::string("The system failed to ") + step + " for a detached process: " +
                         detail::error_message(error));
    ::_exit(error > 0 && error < 256 ? error : 127);
}

}  // namespace

pid_t full_daemonize(FullDaemonizeOptions options) {
    // The waits below need the exit statuses: no automatic reaping.
    detail::ScopedSignal chld(SIGCHLD, SIG_DFL);
    const pid_t child = fork_or_throw();
    if (child > 0) {
        if (!options.keep_parent) throw ExitRequest{0};
        detail::set_child_status(detail::wait_child(child, Kill::Single::safekill_single_pid));
        return child;
    }
    // From here on this is the child: a failure is reported and ends it.
    // An exception would unwind into the caller's stack and go on as a
    // second copy of the command.
    if (::syscall(SETSID_NUMBER) == -1) child_fails("start a new session", errno);
    std::fflush(nullptr);
    const pid_t grandchild = ::fork();
    if (grandchild < 0) child_fails("fork the detached process", errno);
    if (grandchild > 0) {
        // The intermediate child: it never returns into the caller's code.
        if (!options.keep_parent) ::_exit(0);
        int status = 0;
        while (::waitpid(grandchild, &status, 0) < 0) {
            if (errno != EINTR) ::_exit(127);
        }
        ::_exit(exit_status_for(status));
    }
    return 0;
}

}  // namespace Velmor::Sys::Setsid

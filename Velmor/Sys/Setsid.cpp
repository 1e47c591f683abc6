#include "Velmor/Sys/Setsid.hpp"

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>

#include "Velmor/Exception.hpp"
#include "Velmor/detail/Signal.hpp"
#include "Velmor/detail/Child.hpp"
#include "Velmor/detail/Runtime.hpp"

namespace Velmor::Sys::Setsid {

namespace {

constexpr long SETSID_NUMBER = 112;

pid_t fork_or_throw() {
    std::fflush(nullptr);
    std::cout.flush();
    std::cerr.flush();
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

}  // namespace

pid_t full_daemonize(FullDaemonizeOptions options) {
    // The waits below need the exit statuses: no automatic reaping.
    detail::ScopedSignal chld(SIGCHLD, SIG_DFL);
    const pid_t child = fork_or_throw();
    if (child > 0) {
        if (!options.keep_parent) throw ExitRequest{0};
        detail::set_child_status(detail::wait_child(child));
        return child;
    }
    if (::syscall(SETSID_NUMBER) == -1) {
        const int e = errno;
        throw Exception::create("System::CallFailed", Object{{"call", "setsid"}, {"error", e}, {"args", Array{}}});
    }
    const pid_t grandchild = fork_or_throw();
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

#include "Velmor/ForkAsync.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <string>

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Exception.hpp"
#include "Velmor/Local.hpp"
#include "Velmor/detail/Child.hpp"
#include "Velmor/detail/Io.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/detail/Warn.hpp"

namespace Velmor::ForkAsync {

namespace {

// The child's end: the code's outcome becomes the exit status.
[[noreturn]] void run_child(const std::function<void()>& code) {
    int status = 0;
    std::string failure;
    int error = 0;
    bool threw = false;
    try {
        code();
    } catch (const ExitRequest& e) {
        status = e.status;
    } catch (const Exception& e) {
        // The system error number first, before anything can change it;
        // the exception's own one when there is none.
        error = errno;
        threw = true;
        if (error == 0) error = e.error().value_or(0);
        failure = e.to_string();
        if (failure.empty()) failure = e.get_string();
    } catch (const std::exception& e) {
        error = errno;
        threw = true;
        failure = e.what();
    }
    if (threw) {
        if (!quiet) _print(failure);
        status = error != 0 ? error : 127;
    }
    // Only what the child itself buffered is left: the parent flushed
    // before the fork.
    std::fflush(nullptr);
    ::_exit(status & 0xff);
}

}  // namespace

void _print(std::string_view text) {
    if (!no_warn) Velmor::detail::warn(text);
    detail::write_stderr(text);
}

pid_t do_in_child(std::function<void()> code) {
    ErrnoGuard keep;
    // The C++ standard streams stay synchronised with stdio (nothing here
    // turns that off), so this flushes them too.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) throw Exception::create("System::ForkFailed", Object{{"error", errno}});
    if (pid == 0) run_child(code);
    return pid;
}

pid_t do_in_child_quiet(std::function<void()> code) {
    Local scoped(quiet, true);
    return do_in_child(std::move(code));
}

}  // namespace Velmor::ForkAsync

// Velmor::ForkAsync: runs a piece of the command's own code in a forked child.
//
// The parent gets the PID at once and reaps the child itself.  The child
// runs the code and ends with _exit(): 0 when the code returned, the error
// number of the failure (the system error number when the error is caught,
// else the exception's "error" parameter, else 127) when it threw.  Stack objects of the parent are not
// unwound in the child and its atexit handlers do not run; objects that
// release shared resources check their owner PID anyway.  stdio and the C++
// streams are flushed before the fork so that nothing buffered is written
// twice.  ExitRequest{N} thrown by the code ends the child with N.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string_view>

namespace Velmor::ForkAsync {

/// True: a child whose code throws does not print the error.
inline bool quiet = false;
/// True: the error is written to standard error only, not also warned.
inline bool no_warn = false;

/// Forks and runs code in the child.  Throws System::ForkFailed.
pid_t do_in_child(std::function<void()> code);
/// The same with quiet set for the call.
pid_t do_in_child_quiet(std::function<void()> code);

/// Warns with text unless no_warn is set, then writes it to standard error.
void _print(std::string_view text);

}  // namespace Velmor::ForkAsync

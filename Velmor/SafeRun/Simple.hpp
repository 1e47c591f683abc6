// Velmor::SafeRun::Simple: the short way to run a command and get its output
// as text.  No input (the child inherits standard input), no time-out, no
// run object.  After every call the last child status (Velmor/detail/Runtime.hpp)
// holds the child's wait status, or -1 when the command was refused or
// could not be started (errno then holds the reason).
//
// A child that never closes its output blocks the caller; SIGTERM ends the
// wait: the child is stopped and reaped, then ExitRequest{143} is thrown.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Velmor::SafeRun::Simple {

/// What happens to the two streams.
enum Mode : int {
    KEEP_STDERR = 0,   // stdout captured, stderr inherited
    MERGE_STDERR = 1,  // both captured into one text, in the order written
    NULL_STDERR = 2,   // stdout captured, stderr discarded
    NULL_STDOUT = 3,   // stdout discarded, stderr captured
};

using Command = std::vector<std::string>;

/// The output text; none when the command was refused or not started.
/// Throws PlainError under reduced privileges and for a one-element command
/// holding shell syntax; read errors propagate.
std::optional<std::string> saferun(const Command& cmd);
std::optional<std::string> saferunallerrors(const Command& cmd);
std::optional<std::string> saferunnoerror(const Command& cmd);
std::optional<std::string> saferunonlyerrors(const Command& cmd);
std::optional<std::string> saferun_r(const Command& cmd);

std::optional<std::string> _call_saferun(const Command& cmd, std::optional<int> mode);
std::optional<std::string> _saferun_r(const Command& cmd, std::optional<int> mode);

}  // namespace Velmor::SafeRun::Simple

// Velmor::BinCheck: the start-up self-check.  Run by main() before anything
// else (before the audit line and the SIGTERM handler): a first argument
// equal to a trigger word answers a build check or a memory report and ends
// the program with status 0; any other first argument lets the command
// start as usual.  Neither answer touches a service, a lock or a log.
#pragma once

#include <optional>
#include <string>

namespace Velmor::BinCheck {

/// The trigger words, exactly as the first argument.
inline constexpr const char* BINCHECK_WORD = "--bincheck";
inline constexpr const char* BASEMEM_WORD = "--basemem";
/// The process's status file ("{}": the process ID) and the line that
/// holds its resident memory.
inline std::string STATUS_FILE_TEMPLATE = "/proc/{}/status";
inline constexpr const char* MEMORY_MARKER = "VmRSS:";

/// Runs bincheck() or basemem() for a trigger word; nothing otherwise.
void process(const char* first_argument);

/// Prints the build check and ends the program (ExitRequest{0}).  When the
/// C library the program runs with is older than the one it was built for,
/// prints both versions and throws PlainError instead.
[[noreturn]] void bincheck();
/// Prints the resident memory from the status file and ends the program
/// (ExitRequest{0}), also when the file cannot be read.
[[noreturn]] void basemem();

/// main()'s first step: process(argv[1]); the exit status when it answered
/// (0, or 255 with the error on standard error), none to start the command.
std::optional<int> at_start(int argc, char** argv);

namespace Optimized {
/// Part of the same build; does nothing.
void _EMPTY();
}  // namespace Optimized

}  // namespace Velmor::BinCheck

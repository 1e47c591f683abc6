/*
 * Runs one command to its end and returns the text it wrote to the captured stream. The public
 * variants differ only in their stream mode and meet in _saferun_r, which checks the command,
 * filters the environment, starts the child, drains the pipe and then waits. Misuse throws, while
 * a failed start goes through not_started. The child's outcome travels beside the text, so a
 * caller has to look at the status before the next run replaces it.
 */
#include "Velmor/SafeRun/Simple.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "Velmor/AccessIds/ReducedPrivileges.hpp"
#include "Velmor/Carp.hpp"
#include "Velmor/Exception.hpp"
#include "Velmor/Kill/Single.hpp"
#include "Velmor/detail/Signal.hpp"
#include "Velmor/detail/Spawn.hpp"
#include "Velmor/detail/UniqueFd.hpp"
#include "Velmor/detail/Child.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/detail/Warn.hpp"

extern char** environ;

namespace Velmor::SafeRun::Simple {

namespace {

constexpr const char* NULL_OUTPUT = "/dev/null";
// A one-element command holding one of these is shell syntax, never run.
constexpr const char* SHELL_CHARACTERS = " \t\n;&|<>()$`\\\"'*?[]{}~#!";
// Variables that change how a shell or the dynamic loader behaves; the
// child never gets them.
constexpr const char* EXCLUDED_ENV[] = {"IFS", "ENV", "BASH_ENV", "CDPATH"};

// Compares the whole name before the first '=': "ENV=x" is dropped, "ENVIRON=x" stays.
bool excluded(std::string_view entry) {
    const auto name = entry.substr(0, entry.find('='));
    for (const char* e : EXCLUDED_ENV) {
        if (name == e) return true;
    }
    return false;
}

// Sets errno last, so that recording the status cannot disturb it; error 0 leaves errno as it was.
std::optional<std::string> not_started(int error = 0) {
    detail::set_child_status(-1);
    if (error) errno = error;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> _saferun_r(const Command& cmd, std::optional<int> mode_arg) {
    if (AccessIds::ReducedPrivileges::PRIVS_REDUCED)
        throw PlainError(Carp::safe_longmess("The system refuses to run a command while its privileges are reduced."));
    if (cmd.size() == 1 && cmd[0].find_first_of(SHELL_CHARACTERS) != std::string::npos)
        throw PlainError(Carp::safe_longmess("saferun: refusing shell syntax: " + cmd[0]));
    // Has to come before the first look at program[0] below.
    if (cmd.empty() || cmd[0].empty()) return not_started(EINVAL);

    // A program given as a path must be executable for us.  A path that
    // names no file is judged by its part before the first blank or shell
    // character.
    const std::string& program = cmd[0];
    // AT_EACCESS tests the effective IDs, not the real ones. Names without a leading slash skip
    // this check.
    if (program[0] == '/' && ::faccessat(AT_FDCWD, program.c_str(), X_OK, AT_EACCESS) != 0) {
        // Saved because the stat() below may overwrite errno.
        const int refused = errno;
        struct stat st;
        if (::stat(program.c_str(), &st) == 0) return not_started(refused);
        const auto cut = program.find_first_of(" \t\n\r\f\v<>&|;");
        if (cut == std::string::npos) return not_started(refused);
        // With {"/bin/ls -l", "x"} the cut is at 7 and "/bin/ls" is tested; spawn still gets the
        // uncut string.
        if (::faccessat(AT_FDCWD, program.substr(0, cut).c_str(), X_OK, AT_EACCESS) != 0) return not_started(errno);
    }

    const int mode = mode_arg.value_or(KEEP_STDERR);
    // The range test relies on the Mode values being contiguous.
    if (mode < KEEP_STDERR || mode > NULL_STDOUT) throw PlainError("saferun: unknown stream mode " + std::to_string(mode));

    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        if (!excluded(*e)) env.emplace_back(*e);
    }
    detail::Pipe pipe;
    if (!detail::make_pipe(pipe)) {
        const int e = errno;
        Velmor::detail::warn("saferun: the system failed to create a pipe: " + errno_text(e));
        return not_started(e);
    }
    detail::UniqueFd null_output;
    if (mode == NULL_STDERR || mode == NULL_STDOUT) {
        null_output.reset(::open(NULL_OUTPUT, O_WRONLY | O_CLOEXEC));
        if (!null_output) throw PlainError(std::string("saferun: the system failed to open ") + NULL_OUTPUT + ": " +
                                           errno_text(errno));
    }
    // An err of -1 leaves the child our standard error.
    int out = pipe.write.get(), err = -1;
    if (mode == MERGE_STDERR) err = pipe.write.get();
    if (mode == NULL_STDERR) err = null_output.get();
    if (mode == NULL_STDOUT) {
        out = null_output.get();
        err = pipe.write.get();
    }

    // With SIGCHLD ignored, the kernel would discard the exit status before we could wait for it.
    detail::ScopedSignal chld(SIGCHLD, SIG_DFL);
    const auto started = detail::spawn(program, cmd, -1, out, err, &env);
    // While our own copy of the write end is open, the read below can never reach end of file.
    pipe.write.reset();
    null_output.reset();
    if (started.pid <= 0) return not_started(started.error);

    // Covers the child if reading throws.
    detail::ChildGuard child(started.pid, Kill::Single::safekill_single_pid);
    std::string text;
    if (const int error = detail::read_to_end(pipe.read.get(), child, text))
        throw Exception::create("Files::ReadFailed", Object{{"path", program}, {"error", error}});
    pipe.read.reset();
    // From here wait_child alone owns the PID, so it is not handled twice.
    child.release();
    detail::set_child_status(detail::wait_child(started.pid, Kill::Single::safekill_single_pid));
    // A failing program still returns its text, and a silent one an empty string, not nullopt.
    return text;
}

std::optional<std::string> _call_saferun(const Command& cmd, std::optional<int> mode) { return _saferun_r(cmd, mode); }

std::optional<std::string> saferun(const Command& cmd) { return _call_saferun(cmd, KEEP_STDERR); }
std::optional<std::string> saferunallerrors(const Command& cmd) { return _call_saferun(cmd, MERGE_STDERR); }
std::optional<std::string> saferunnoerror(const Command& cmd) { return _call_saferun(cmd, NULL_STDERR); }
std::optional<std::string> saferunonlyerrors(const Command& cmd) { return _call_saferun(cmd, NULL_STDOUT); }
std::optional<std::string> saferun_r(const Command& cmd) { return _saferun_r(cmd, KEEP_STDERR); }

}  // namespace Velmor::SafeRun::Simple

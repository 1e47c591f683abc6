// Velmor::SafeRun::Object: runs one external program and holds the result.
//
// No shell: the program gets exactly the argument vector given.  The
// constructor starts the child (posix_spawn; a fork only when code must run
// in the child before the program starts, or privileges must be switched
// there), feeds its input while it reads its output, enforces the time-outs,
// and reaps the child.  When the constructor returns or throws, nothing of
// the child is left running or unreaped, and none of the descriptors it
// opened is left open.
//
// The child gets descriptors 0-2 only; every other descriptor of this
// process is closed for it.  On the fork path the child only makes
// async-signal-safe calls before the exec (its argument vector, environment
// and PATH candidates are made before the fork) and reports a failed step
// through a close-on-exec pipe, then ends with _exit().  A program that cannot be started (missing, not
// executable, no interpreter) is reported by exec_failed() == 1 and exit
// code 2, with the error in the captured standard error; a program that
// really exits 127 keeps its status.
//
// A non-zero exit, a signal and a time-out are results, not failures of the
// constructor; die_if_error() / new_or_die() turn them into exceptions.
// SIGTERM during the run: the child is stopped and reaped, then
// ExitRequest{143} is thrown.
#pragma once

#include <sys/types.h>

#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Velmor/ChildErrorStringifier.hpp"
#include "Velmor/Quill/IO/Callback/Write.hpp"

namespace Velmor::SafeRun {

/// A descriptor of the caller, used by the child directly.
struct Fd {
    int fd;
};

/// The child's standard input.
using Input = std::variant<std::monostate,            // the null device
                           Fd,                        // read by the child directly
                           std::string,               // written to the child through a pipe
                           std::function<void(int)>,  // called with the pipe's write end
                           std::istream*>;            // copied to the child in chunks

/// Where one output stream goes.
using Output = std::variant<std::monostate,               // captured in the object
                            Fd,                           // written by the child directly
                            Quill::IO::Callback::Write*>;  // passed on as it arrives

class Object : public ChildErrorStringifier {
  public:
    struct Options {
        /// Path or name (searched along PATH); also argument zero.
        std::string program = {};
        std::vector<std::string> args = {};
        /// Overall limit in seconds for reading the output; 0 = none; 3600 when not given.
        std::optional<double> timeout = {};
        /// Limit for a silence between two pieces of output; 0 = none (default).
        std::optional<double> read_timeout = {};
        Input stdin = {};
        Output stdout = {};
        /// The same handle as stdout merges the two streams.
        Output stderr = {};
        /// True: the child inherits the environment unchanged.
        bool keep_env = false;
        /// Variables set for the program on top of its environment (an
        /// entry replaces one of the same name).
        std::vector<std::pair<std::string, std::string>> env = {};
        /// USER and HOME for the child; default from the effective user ID.
        std::optional<std::string> user = {};
        std::optional<std::string> homedir = {};
        /// Runs in the forked child (this selects the fork path), after its
        /// streams and identity are set, just before the program replaces
        /// it.  The argument vector and the environment were made before
        /// the fork: an environment change here does not reach the
        /// program.  Async-signal-safe calls only; a throw ends the child,
        /// reported as a start failure (exec_failed(), its text on the
        /// captured standard error).
        std::function<void()> before_exec = {};
        /// Runs in the parent with the child's PID right after the start.
        std::function<void(pid_t)> after_fork = {};
    };

    /// Seconds given to the child stopper when a run is cut short.
    inline static double SAFEKILL_TIMEOUT = 1;
    static constexpr double DEFAULT_TIMEOUT = 3600;
    static constexpr double DEFAULT_READ_TIMEOUT = 0;
    static constexpr std::size_t CHUNK = 131072;

    /// Runs the program.  Throws PlainError for refused options (empty
    /// program, negative limits) and failed pipes or duplications,
    /// Commands::NotExecutable for a path that names nothing,
    /// Commands::InputReadFailed / InputWriteFailed for input errors, what
    /// the output reader throws, and ExitRequest{143} on SIGTERM.  The
    /// child is stopped and reaped before any of these leaves.
    explicit Object(Options options);
    /// The same, then die_if_error().
    static Object new_or_die(Options options);

    std::optional<std::string> program() const override { return _program; }
    const std::vector<std::string>& args() const { return _args; }
    /// 0 when no child was started (the program could not be started).
    pid_t child_pid() const { return _child_pid; }
    /// The error number that kept the program from starting (ENOENT,
    /// EACCES, ENOEXEC ...); 0 when it started.
    int exec_error() const { return _exec_error; }
    /// The seconds of the limit that stopped the run; 0 when none did.
    double timed_out() const { return _timed_out_after.value_or(0); }

    /// The captured text; PlainError when the stream was not captured.
    const std::string& stdout_r() const;
    std::string stdout() const { return stdout_r(); }
    const std::string& stderr_r() const;
    std::string stderr() const { return stderr_r(); }

    /// Commands::TimedOut for a run cut short, else the base's answer.
    std::optional<Exception> to_exception() const override;

  protected:
    LocaleString _ERROR_PHRASE() const override;
    LocaleString _SIGNAL_PHRASE() const override;
    std::vector<LocaleString> _additional_phrases_for_autopsy() const override;
    Velmor::Object _extra_error_args_for_die_if_error() const override;

  private:
    std::string program_with_args() const;

    std::string _program;
    std::vector<std::string> _args;
    pid_t _child_pid = 0;
    int _exec_error = 0;
    std::optional<double> _timed_out_after;
    std::shared_ptr<std::string> _stdout;  // the same text as _stderr when merged
    std::shared_ptr<std::string> _stderr;
};

}  // namespace Velmor::SafeRun

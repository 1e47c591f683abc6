// scripts::rekindle_base: the command under all its names.
//
// main() (bin/rekindle_base.cpp) only installs the SIGTERM handler and calls
// entry().  entry() appends the audit line, runs run() and turns its end
// into the exit status: run()'s result; N for an ExitRequest{N} (SIGTERM's
// 143, the help text's status, the quiet and systemd short cuts); for any
// other error its text on standard error and the error number it carries,
// else the exit code of the last waited-for child, else 255.  Every one of
// these ends runs the end-of-program hook, which drops the service object
// and so releases its per-service run lock.
//
// The naming steps are pure functions, so the name table can be tested
// without a process: name_invocation(), is_help_request(),
// append_action_options(), check_service_name().
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Velmor/Config/Install.hpp"

namespace Velmor::ServiceManager {
class Base;
}

namespace scripts::rekindle_base {

// ---- program-wide state of one invocation ------------------------------

/// The program name exactly as invoked (argument zero).
inline std::string program_name;
/// Group 1 of the name match: "start", "stop" or "rekindle_".
inline std::string action;
/// The service name; none before naming, or when no argument names one.
inline std::optional<std::string> service;
/// The service object, from the factory's return until the end hook.
extern std::unique_ptr<Velmor::ServiceManager::Base> service_obj;

/// The service object of this invocation, or nullptr before the factory
/// returned.  For the per-service classes that the command loads.
Velmor::ServiceManager::Base* get_current_service();

// ---- fixed words ---------------------------------------------------------

/// The invocation-name pattern: "rekindle_", "start" or "stop", then the
/// service in word characters, as the last path component.
inline constexpr const char* NAME_PATTERN = "(?:^|/)(start|stop|rekindle_)(\\w+)$";
/// The service part of the generic form ("rekindle_base exim restart").
inline constexpr const char* GENERIC_WORD = "base";
/// A program name holding this is refused: it would read as service
/// "base_..." and act on a service nobody named.
inline constexpr const char* REFUSED_NAME_TEXT = "rekindle_base_";
inline constexpr const char* HELP_WORD = "--help";
/// A NotConfigured or NotInstalled service is no failure with this word.
inline constexpr const char* QUIET_WORD = "--quiet-if-absent";
/// Skips the FastCGI status display after a web-server action.
inline constexpr const char* NO_FPM_STATUS_TEXT = "--no-fpm-status";

/// The audit log; package variable, overridden in tests.
inline std::string AUDIT_LOG = std::string(Velmor::Config::Install::LOG_DIR) + "/rekindle_audit_log";

// ---- naming steps --------------------------------------------------------

struct Naming {
    std::string action;
    std::optional<std::string> service;
    /// Called by the generic name: the service came from the arguments.
    bool generic = false;
};

/// Naming steps 1 to 3: the program-name checks, action and service (in the
/// generic form the first argument not beginning with "-").  Throws
/// PlainError naming the program for a refused or non-matching name.
Naming name_invocation(std::string_view program, const std::vector<std::string>& args);
/// True when some argument is exactly the help word.
bool is_help_request(const std::vector<std::string>& args);
/// Appends "--start", "--restart", "--stop" for every action word among the
/// arguments, and "--stop" for the stop form of the name.
void append_action_options(std::vector<std::string>& args, std::string_view action);
/// Naming step 7: throws PlainError when there is no service, when it is an
/// action word, or when it is the generic word itself.
void check_service_name(const std::optional<std::string>& service);

// ---- audit line ----------------------------------------------------------

/// A text made safe for one field of one audit line: every run of bytes
/// outside "!".."~" becomes one blank, '"' becomes '\'', and the ends are
/// trimmed.  No line break, control or non-ASCII byte survives.
std::string clean_audit_text(std::string_view raw);
/// The parent's command line, cleaned; fixed texts when it cannot be
/// opened or read.
std::string parent_command_line(pid_t ppid);
/// True when the invocation will run the check and nothing else, so that
/// it needs no audit line: the check option stays in force after the
/// appended action forms, and no argument may be a custom-action word.
bool runs_in_check_mode(std::string_view program, const std::vector<std::string>& args);
/// The line, ending with a line break, from its already cleaned fields.
std::string format_audit_line(std::string_view stamp, std::string_view program, std::string_view args, long ppid,
                              std::string_view parent);
/// Appends the audit line unless the parent is PID 1 or 0 or the
/// invocation is a check run.  Never throws, never prints: a log that
/// cannot be opened or written is skipped.
void write_audit_line(std::string_view program, const std::vector<std::string>& args);

// ---- run sequence --------------------------------------------------------

/// The run routine; returns 0 or 255, or ends the process by throwing
/// Velmor::ExitRequest.
int run(std::string_view program, std::vector<std::string> args);
/// The systemd stop short cut: 1 to go on; ExitRequest{0} when systemd
/// already stopped the unit with TERM or KILL.
int _exit_if_triggered_by_systemd_term_or_kill_signal(const std::vector<std::string>& args);
bool _parent_is_systemd();
[[noreturn]] void _exit(int status);
/// Shows the object's start-up log; returns what the display returns.
/// startup_log false: the log messages only (the action started nothing).
int _show_startup_log_for_srv(Velmor::ServiceManager::Base& obj, bool startup_log = true);
/// 1 when it showed the FastCGI manager's status, else 0.
int _show_fpm_status();
/// The end-of-program hook: drops the service object.
void end_of_program() noexcept;

/// The whole life of the process after main() installed the TERM handler.
int entry(int argc, char** argv);

}  // namespace scripts::rekindle_base

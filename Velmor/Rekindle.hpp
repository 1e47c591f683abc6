// Velmor::Rekindle: the command's action options and its output object.
//
// The process-wide argument list (ARGV) is the list the option parser
// reads: the run sequence fills it from the command line and appends the
// option forms of the action words; a service object's run_from_argv
// replaces it for the length of one parse with a Velmor::Local guard.
// parseargv() leaves in it only the arguments that are not its options.
//
// Options (each `--name`; the negatable ones also as `--noname` and
// `--no-name`), acting in command-line order, a later one winning:
//   --status   --check   --verbose   --debug   --restart-attempt=N (or N as
//   the next argument)   --stop   --reload   --restart (and --start, the
//   same)   --graceful
// Anything else, a literal "--" included, is left in the list untouched and
// changes nothing: an unknown or malformed option never stops the command.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Velmor/Config/Install.hpp"
#include "Velmor/Logger.hpp"
#include "Velmor/Value.hpp"
#include "Velmor/detail/UniqueFd.hpp"

namespace Velmor {
class Output;
}

namespace Velmor::Rekindle {

/// Modes of the parse result; 0 means check or status.
inline constexpr int RESTART = 1;
inline constexpr int STOP = -1;
inline constexpr int RELOAD = -2;

/// The option prefix the run sequence uses for the action words.
inline constexpr const char* OPTION_PREFIX = "--";
/// The check option as it is written on the command line.
inline constexpr const char* CHECK_OPTION = "--check";
/// The header printed in check mode when REKINDLE_CHECKMODE_HEADER is true.
inline constexpr const char* CHECKMODE_HEADER = "==> rekindle check mode\n";

struct ParseResult {
    int mode = RESTART;
    int check = 0;
    int status = 0;
    /// 0 quiet, 1 progress and result report, 2 debug.
    int verbose = 0;
    /// The option's value as given; the caller uses it only when all digits.
    std::optional<std::string> restart_attempts;
    /// 1 or 0 from --graceful / --nograceful.
    std::optional<int> graceful;

    friend bool operator==(const ParseResult&, const ParseResult&) = default;
};

/// The process-wide argument list.
inline std::vector<std::string> ARGV;

const std::vector<std::string>& _get_argv();
void _set_argv(std::vector<std::string> args);

/// Parses ARGV and replaces it with what is not an option.  In check mode,
/// prints CHECKMODE_HEADER to standard output when REKINDLE_CHECKMODE_HEADER
/// holds a true value.  Never throws for bad options.
ParseResult parseargv();

/// The parse alone, without touching ARGV or printing: returns the result
/// and stores the non-option arguments in `rest`.
ParseResult parse_action_options(const std::vector<std::string>& args, std::vector<std::string>& rest);

/// A new output object: Velmor::Output::Formatted::HTML when any argument
/// contains "html", else Velmor::Output::Formatted::Terminal.  Throws the
/// loader's exception when the HTML class cannot be loaded.
std::unique_ptr<Output> get_formatted_output_object(const std::vector<std::string>& args);

// ---- search path, init scripts and the check by PID ----------------------

/// True when some argument of ARGV is exactly the word.
bool has_process_arg(std::string_view word);

/// The command search path, in order; setuppath() keeps those that exist.
inline std::vector<std::string> SEARCH_PATH_DIRS = {std::string(Config::Install::ROOT) + "/bin",
                                                    "/usr/local/bin",
                                                    "/usr/sbin",
                                                    "/usr/bin",
                                                    "/sbin",
                                                    "/bin"};

/// Sets PATH to the directories of SEARCH_PATH_DIRS that exist.
void setuppath();

/// The full path of the service's init script, or none: none for a
/// service with a systemd unit; else the executable plain file of
/// Initd::INIT_D_DIR named like the service (any case), else one whose name
/// ends in the service after a non-word character ("rc.exim"), else one with
/// a numeric ordering prefix ("S20exim").  Package-manager leftovers
/// (".rpmnew", ".dpkg-old", "~") and hidden entries never count.  Never throws.
std::optional<std::string> getinitfile(std::string_view service);

/// 1 when the service counts as installed by the old rules, else 0.
int _is_installed(std::string_view service);
/// Where a disable file of a service lies: DISABLE_FILE_PREFIX + service.
inline std::string DISABLE_FILE_PREFIX = std::string(Config::Install::ETC_DIR) + "/";
/// 1 when the service is not installed or its disable file exists.
int is_service_disabled(std::string_view service);

/// Kills the processes the doomed rules match (TERM, then KILL after the
/// wait), never the command itself or its ancestors, and only those of the
/// allowed owners when given.  1 when matching processes were found and are
/// gone, else 0.
int doomedprocess(const std::vector<std::string>& rules, bool verbose, std::optional<double> wait = std::nullopt,
                  const std::optional<std::vector<std::string>>& owners = std::nullopt);

/// Runs a command silently in a session of its own and waits: the words are
/// split at single spaces into the argument vector (the program is looked up
/// in PATH; no shell).  Trailing words ">/dev/null" are dropped.  The last
/// child status carries the exit code (1 when the program could not run).
bool nooutputsystem(const std::vector<std::string>& words);

/// The database administration tool, or none.
std::optional<std::string> find_mysqladmin();

/// For the per-service classes: the privilege helpers of the installation,
/// unchanged (Velmor::AccessIds::SetUids::setuids, Velmor::AccessIds::runasuser).
bool setuids(uid_t uid, gid_t gid) noexcept;
bool runasuser(const std::string& user, const std::function<void()>& code);
/// Throws PlainError with the message and the caller's file and line.
[[noreturn]] void _croak(const std::string& message, CallSite where = CallSite::current());

/// A copy of the main configuration (Velmor::Config::LoadVlConf::loadvlconf),
/// for the per-service classes.
Value loadvlconfig();

/// Options of check_service.
struct CheckServiceOptions {
    std::string service{};
    std::optional<long> pid{};
    std::string check_method{};
    std::string pidfile{};
    std::string user{};
    bool ignore_systemd = false;
    /// Pattern the process's command line must match (handed on).
    std::string command_line_regex{};
};

/// A one-line status text of the running service, "" when it is not
/// running.  The PID comes from the caller, else systemd, else the PID file
/// (its first line through the strict PID parser: junk, 0, 1 or a negative
/// number is no PID).  Never throws for a vanished process or an unreadable
/// file: those are "not running" or the next method.
std::string check_service(const CheckServiceOptions& opts);

/// True when the proc file system is there.
bool _has_proc();
/// The proc file system's root (tests point it elsewhere).
inline std::string PROC_DIR = "/proc";

// ---- daemon start with start-up log ---------------------------------------

/// Seconds a waiting start may run: then its session is ended (SIGTERM,
/// SIGKILL after Velmor::Sys::Setsid::END_GRACE seconds) and it counts as
/// failed, with a line in the start-up log and a warning that say so.
inline double WAITING_START_LIMIT = 180;

struct LoggedStartupOptions {
    /// True: wait for the program and take its exit status.
    bool wait = false;
    /// True for start and restart runs only: when systemd runs the command
    /// as a unit's own process, the program replaces the command.  A stop
    /// never does, so its clean-up after the stop command still runs.
    bool replace_under_systemd = false;
};

/// Starts command[0] with the arguments that follow, standard input from
/// the null device, standard output and error in the service's start-up
/// log (emptied first when wipe is true, else appended to), detached from
/// the command.  Waiting: the PID of the helper that waited (the last child
/// status holds the program's exit code, 128 + the signal when one killed
/// it), or none with status 512 when the program is no executable plain
/// file (an empty command included).  Not waiting: the PID of the running program; throws
/// System::ExecFailed (error, path) when it could not be executed.  A start-up
/// log that cannot be made or opened never stops the start: the output goes
/// to the null device.  Throws for failed forks.
std::optional<pid_t> logged_startup(std::string_view service, bool wipe, const std::vector<std::string>& command,
                                    LoggedStartupOptions options = {});

/// Appends message to the service's start-up log; returns 1.  Throws the
/// name validation's exception, Files::OpenFailed, or PlainError when the
/// write fails.
int append_to_startup_log(std::string_view service, std::string_view message);

/// The service's start-up log, or none when there is none.
std::optional<std::string> fetch_startup_log(std::string_view service);

enum class LogMode { Truncate, Append };
/// The service's start-up log, opened for writing without following a
/// symbolic link; only a plain file is accepted.  Throws the name
/// validation's exception or Files::OpenFailed (path, mode, error).
detail::UniqueFd _open_startup_log(std::string_view service, LogMode mode);

/// Makes the directory (mode 0700) when missing; a failure is logged.
void _mkdir_or_log_failure(const std::string& dir);

}  // namespace Velmor::Rekindle

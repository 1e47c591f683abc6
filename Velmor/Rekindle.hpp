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

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Velmor/Config/Install.hpp"
#include "Velmor/Value.hpp"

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

/// The full path of the service's init script, or none.
std::optional<std::string> getinitfile(std::string_view service);

/// A copy of the main configuration (Velmor::Config::LoadVlConf::loadvlconf),
/// for the per-service classes.
Value loadvlconfig();

/// Kills the processes that match the rules, sparing the command's own
/// ancestors: 1 when matching processes were signalled and are gone, 0 when
/// none matched or they could not be ended.
int doomedprocess(const std::vector<std::string>& rules, bool debug);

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

/// A one-line status text of the running service, "" when it is not running.
std::string check_service(const CheckServiceOptions& opts);

}  // namespace Velmor::Rekindle

// Velmor::Logger: the panel's log.
//
// One line per record in the standard log (or an alternate file), an extra
// line in the panic log for the panic levels, a console copy on standard
// output or standard error when someone watches, optional stack traces,
// and in development installations a notification to the administrator.
// Fatal levels throw PlainError after writing.
//
// Loggers are shared: create() returns one object per argument set for the
// life of the process (until clear_singleton_stash()).  A logger opens its
// file on the first record that needs it, appending, created 0600, and
// keeps it open (close-on-exec); each record is one write(2) on an O_APPEND
// descriptor, so lines of several processes never mix.  A file that cannot
// be opened makes the logger write to standard error.  Nothing here
// changes errno.  After fork() a child shares the open log descriptor.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Velmor/Config/Install.hpp"
#include "Velmor/detail/UniqueFd.hpp"
#include "Velmor/Value.hpp"

namespace Velmor {

/// The file and line of a call, taken where the default argument is used
/// (std::source_location is not available to every compiler we build with).
struct CallSite {
    const char* file;
    unsigned line;
    static constexpr CallSite current(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) {
        return CallSite{file, line};
    }
};

class Logger final {
  public:
    // Level words.  Panic levels (also in the panic log): panic, die, fatal.
    // Fatal levels (the call throws after writing): die, fatal.
    static constexpr std::string_view LEVEL_INFO = "info";
    static constexpr std::string_view LEVEL_WARN = "warn";
    static constexpr std::string_view LEVEL_ERROR = "error";
    static constexpr std::string_view LEVEL_DIE = "die";
    static constexpr std::string_view LEVEL_FATAL = "fatal";
    static constexpr std::string_view LEVEL_PANIC = "panic";
    static constexpr std::string_view LEVEL_RAW = "raw";
    static constexpr std::string_view LEVEL_DEBUG = "debug";
    static constexpr std::string_view LEVEL_INVALID = "invalid";
    static constexpr std::string_view LEVEL_DEPRECATED = "deprecated";

    inline static std::string STD_LOG_FILE = std::string(Config::Install::LOG_DIR) + "/error_log";
    inline static std::string PANIC_LOG_FILE = std::string(Config::Install::LOG_DIR) + "/panic_log";
    /// Stack traces are on when this file exists.
    inline static std::string TRACE_TOUCH_FILE = std::string(Config::Install::VAR_DIR) + "/log_backtrace";
    /// Markers of a development installation, an automated test host, and
    /// the switch that makes invalid() notify.
    inline static std::string SANDBOX_MARKER = std::string(Config::Install::ROOT) + "/.sandbox";
    inline static std::string SMOKER_MARKER = std::string(Config::Install::ROOT) + "/.smoker";
    inline static std::string INVALID_NOTIFY_MARKER = std::string(Config::Install::VAR_DIR) + "/notify_invalid";
    /// When set, overrides every other stack-trace setting.
    inline static std::optional<bool> ENABLE_BACKTRACE;
    /// When true, no record is copied to the console.
    inline static bool DISABLE_OUTPUT = false;
    /// When true, log lines go to standard error instead of the log file.
    inline static bool ALWAYS_OUTPUT_TO_STDERR = false;
    static constexpr std::string_view VERSION = "1.3";

    struct Options {
        std::optional<bool> open_now = std::nullopt;
        std::optional<bool> use_no_files = std::nullopt;  // refused together with open_now
        std::optional<bool> no_load_from_cache = std::nullopt;
        std::optional<std::string> alternate_logfile = std::nullopt;
        std::optional<bool> log_pid = std::nullopt;
        std::optional<bool> timestamp_prefix = std::nullopt;
        std::optional<bool> use_stdout = std::nullopt;
        std::optional<bool> backtrace = std::nullopt;
    };

    /// Console codes: 0 none; 1 standard output (only with use_stdout or
    /// when it is a terminal); 2 standard error; 3 both.
    struct Record {
        std::string message{};
        std::optional<std::string> level = std::nullopt;
        std::optional<std::string> service = std::nullopt;  // default: find_progname()
        std::optional<int> output = std::nullopt;
        std::optional<bool> backtrace = std::nullopt;
        std::optional<bool> die = std::nullopt;
        std::optional<bool> use_no_files = std::nullopt;
        std::optional<bool> use_fullmsg = std::nullopt;
        std::optional<std::string> subject = std::nullopt;
    };

    struct DebugConfig {
        bool force = false;
        bool backtrace = false;
        int output = 0;
    };

    /// The shared logger for these options (a new one with
    /// no_load_from_cache).  open_now with use_no_files throws PlainError.
    static std::shared_ptr<Logger> create(const Options& options);
    static std::shared_ptr<Logger> create();
    /// Forgets every shared logger.
    static void clear_singleton_stash();

    // Writing methods: 1 when every write succeeded, else 0.
    int info(std::string_view message);
    int out(std::string_view message) { return info(message); }
    int success(std::string_view message) { return info(message); }
    int warn(std::string_view message);
    int warning(std::string_view message) { return warn(message); }
    int error(std::string_view message);
    /// Writes the record, then throws PlainError.
    [[noreturn]] void die(std::string_view message);
    [[noreturn]] void fatal(std::string_view message) { die(message); }
    [[noreturn]] void throw_(std::string_view message) { die(message); }
    int panic(std::string_view message);
    int raw(std::string_view message);
    int invalid(std::string_view message);
    /// In a development installation this notifies and throws.
    int deprecated(std::string_view message);
    /// Written only with force or a true Velmor::Debug::level.  A null
    /// message names the caller; an array or object is dumped.  Returns the
    /// record written (nothing when skipped).
    std::optional<Record> debug(const Value& message, std::optional<DebugConfig> config = std::nullopt,
                                CallSite where = CallSite::current());

    /// Writes one record.
    int logger(Record record);
    int logger(std::string_view message);

    /// A record through the default logger: console code 1 unless
    /// no_console; traces from ENABLE_BACKTRACE, else the touch file.
    static int vllog(std::string_view message, std::string_view level, std::string_view service, bool no_console);

    /// The message followed by a stack trace (without logger frames).
    static std::string backtrace(std::string_view message);
    int get_backtrace() const;
    void _set_backtrace(bool on) { backtrace_ = on ? 1 : 0; }
    static int _get_backtrace_touchfile();

    /// The log descriptor (-1 before the first open); owned by the logger
    /// unless it is standard error.
    int get_fh() const { return static_cast<bool>(log_fh_) ? log_fh_.get() : (usingstderr_ ? 2 : -1); }
    /// Makes the logger write to fd, which it then owns.
    int set_fh(detail::UniqueFd fd);

    /// The program name: the invoked name without directory, without the
    /// part from the first dot and from the first blank.  Cached per PID.
    static std::string find_progname();
    /// The same for a given invoked name.
    static std::string progname_of(std::string_view invoked);

    /// Sends an administrator notification for the record; call is the
    /// name of the calling method.
    void notify(std::string_view call, const Record& record);

    /// Reopens standard error onto STD_LOG_FILE (appending); 1 or 0.
    static int redirect_stderr_to_error_log();
    static int is_sandbox();
    static int is_smoker();

    const Options& options() const { return options_; }
    int cloned() const { return cloned_; }
    int usingstderr() const { return usingstderr_; }
    const std::optional<std::string>& alternate_logfile() const { return options_.alternate_logfile; }

    /// The per-process answers (marker files, program name), found once; a
    /// test forgets them by assigning {}.
    struct ProcessAnswers {
        std::optional<int> sandbox, smoker;
        pid_t progname_pid = -1;
        std::string progname;
    };
    static ProcessAnswers& _process_answers();

    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

  private:
    explicit Logger(const Options& options);
    int _open_logfile();
    int development_record(std::string_view level, std::string_view message, bool notify_now, bool dies);
    int _write_message(int output, const std::string& text);

    Options options_;
    int cloned_ = 0;
    int backtrace_ = 0;
    detail::UniqueFd log_fh_;
    int usingstderr_ = 0;
};

}  // namespace Velmor

#include "Velmor/Logger.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "Velmor/Carp.hpp"
#include "Velmor/Debug.hpp"
#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/LoadModule.hpp"
#include "Velmor/FileUtils/Open.hpp"
#include "Velmor/JSON.hpp"
#include "Velmor/Notify.hpp"
#include "Velmor/Regex.hpp"
#include "Velmor/detail/WallClock.hpp"
#include "Velmor/detail/Link.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/Server/Utils.hpp"
#include "Velmor/Time/Local.hpp"
#include "Velmor/iContact.hpp"
#include "Velmor/detail/Io.hpp"

namespace Velmor {

namespace {

constexpr std::string_view CLASS_NAME = "Velmor::Logger";
constexpr std::string_view NO_ARGS_SIGNATURE = "__no_args__";
constexpr std::string_view DEFAULT_MESSAGE = "Something happened.";
constexpr std::string_view DEFAULT_LEVEL = Logger::LEVEL_INFO;
constexpr std::string_view DEFAULT_SERVICE = "velmor";
constexpr mode_t LOG_PERMS = 0600;

bool is_panic_level(std::string_view level) {
    return level == Logger::LEVEL_PANIC || level == Logger::LEVEL_DIE || level == Logger::LEVEL_FATAL;
}

bool is_fatal_level(std::string_view level) { return level == Logger::LEVEL_DIE || level == Logger::LEVEL_FATAL; }

// The stamp of every log line: local time with the offset from UTC.  A
// broken zone setting must not stop the log: then the C library's view.
std::string log_timestamp() {
    ErrnoGuard keep;
    try {
        return Time::Local::localtime2timestamp();
    } catch (const std::exception&) {
    }
    std::time_t now = detail::wall_seconds();
    struct tm tm;
    ::localtime_r(&now, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S %z", &tm);
    return buf;
}

// A frame line of the logger itself, demangled or not.
bool is_logger_frame(std::string_view line) {
    for (std::string_view mark : {"Velmor::Logger", "Velmor::Debug::", "6Velmor6Logger", "6Velmor5Debug"}) {
        if (line.find(mark) != std::string_view::npos) return true;
    }
    return false;
}

// Opens a log for appending.  Not blocking (a FIFO at a log's path would
// hang the command for good) and a regular file only: anything else is
// refused on the open descriptor, and the caller falls back as for a log
// that cannot be opened.
bool open_log_for_append(detail::UniqueFd& fd, const std::string& path) {
    if (!FileUtils::Open::sysopen_with_real_perms(fd, path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY,
                                                  LOG_PERMS))
        return false;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd.get(), F_SETFL, O_APPEND) != 0) {
        fd.reset();
        errno = EINVAL;
        return false;
    }
    return true;
}

// One write(2) for the whole text where possible, after what stdio holds
// for the same stream.  Only the result of write counts.
bool write_fully(int fd, std::string_view text) {
    if (fd == STDOUT_FILENO) std::fflush(stdout);
    if (fd == STDERR_FILENO) std::fflush(stderr);
    const auto r = detail::write_all(fd, text);
    if (!r.ok() && fd == STDOUT_FILENO) detail::note_lost_output(r.error);
    return r.ok();
}

bool tty(int fd) {
    ErrnoGuard keep;
    return ::isatty(fd) == 1;
}

bool path_exists(const std::string& path) {
    ErrnoGuard keep;
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::string with_newline(std::string s) {
    if (s.empty() || s.back() != '\n') s += '\n';
    return s;
}

std::map<std::string, std::shared_ptr<Logger>>& stash() {
    // Never destroyed: loggers are used until the process ends.
    static auto* loggers = new std::map<std::string, std::shared_ptr<Logger>>;
    return *loggers;
}

template <typename T>
void add_signature(std::vector<std::string>& parts, std::string_view name, const std::optional<T>& value) {
    if (!value) return;
    std::string text;
    if constexpr (std::is_same_v<T, bool>) text = *value ? "1" : "0";
    else text = *value;
    parts.push_back(std::string(name) + "=" + text);
}

std::string signature_of(const Logger::Options& o) {
    // Sorted by name, as the names are listed here.
    std::vector<std::string> parts;
    add_signature(parts, "alternate_logfile", o.alternate_logfile);
    add_signature(parts, "backtrace", o.backtrace);
    add_signature(parts, "log_pid", o.log_pid);
    add_signature(parts, "no_load_from_cache", o.no_load_from_cache);
    add_signature(parts, "open_now", o.open_now);
    add_signature(parts, "timestamp_prefix", o.timestamp_prefix);
    add_signature(parts, "use_no_files", o.use_no_files);
    add_signature(parts, "use_stdout", o.use_stdout);
    if (parts.empty()) return std::string(NO_ARGS_SIGNATURE);
    return fmt::format("{}", fmt::join(parts, ","));
}


}  // namespace

Logger::Logger(const Options& options) : options_(options) {}

std::shared_ptr<Logger> Logger::create(const Options& options) {
    if (options.open_now.value_or(false) && options.use_no_files.value_or(false)) {
        throw PlainError("Velmor::Logger: “open_now” and “use_no_files” cannot be used together.");
    }
    std::string key = std::string(CLASS_NAME) + "\n" + signature_of(options);
    auto& store = stash();
    auto it = store.find(key);
    std::shared_ptr<Logger> logger;
    if (it != store.end() && !options.no_load_from_cache.value_or(false)) {
        logger = it->second;
        ++logger->cloned_;
    } else {
        logger = std::shared_ptr<Logger>(new Logger(options));
        store[key] = logger;
        if (options.open_now.value_or(false) && !options.use_no_files.value_or(false)) logger->_open_logfile();
    }
    if (ENABLE_BACKTRACE) logger->backtrace_ = *ENABLE_BACKTRACE ? 1 : 0;
    else if (options.backtrace) logger->backtrace_ = *options.backtrace ? 1 : 0;
    else logger->backtrace_ = _get_backtrace_touchfile();
    return logger;
}

std::shared_ptr<Logger> Logger::create() { return create(Options{}); }

void Logger::clear_singleton_stash() { stash().clear(); }

int Logger::info(std::string_view message) {
    return logger(Record{.message = std::string(message),
                         .level = std::string(LEVEL_INFO),
                         .output = options_.open_now.value_or(false) ? 0 : 1,
                         .backtrace = false});
}

int Logger::warn(std::string_view message) {
    return logger(Record{.message = std::string(message),
                         .level = std::string(LEVEL_WARN),
                         .output = tty(STDIN_FILENO) ? 2 : 0,
                         .backtrace = get_backtrace() != 0});
}

int Logger::error(std::string_view message) {
    return logger(Record{.message = std::string(message),
                         .level = std::string(LEVEL_ERROR),
                         .output = tty(STDIN_FILENO) ? 2 : 0,
                         .backtrace = get_backtrace() != 0});
}

void Logger::die(std::string_view message) {
    logger(Record{.message = std::string(message),
                  .level = std::string(LEVEL_DIE),
                  .output = tty(STDIN_FILENO) ? 2 : 0,
                  .backtrace = get_backtrace() != 0});
    throw PlainError(std::string(message));  // not reached: the die level throws
}

int Logger::panic(std::string_view message) {
    return logger(Record{.message = std::string(message),
                         .level = std::string(LEVEL_PANIC),
                         .output = 2,
                         .backtrace = get_backtrace() != 0});
}

int Logger::raw(std::string_view message) {
    return logger(Record{.message = std::string(message), .level = std::string(LEVEL_RAW), .output = 0,
                         .backtrace = false});
}

// invalid() and deprecated(): quiet in production; in a development
// installation shown to whoever runs the command, notified and, for
// deprecated(), fatal.
int Logger::development_record(std::string_view level, std::string_view message, bool notify_now, bool dies) {
    bool dev = is_sandbox() != 0;
    Record r{.message = std::string(message),
             .level = std::string(level),
             .service = find_progname(),
             .output = dev ? (tty(STDIN_FILENO) ? 2 : 1) : 0,
             .backtrace = get_backtrace() != 0,
             .die = dev && dies};
    if (dev && notify_now) notify(level, r);
    return logger(std::move(r));
}

int Logger::invalid(std::string_view message) {
    return development_record(LEVEL_INVALID, message, path_exists(INVALID_NOTIFY_MARKER), false);
}

int Logger::deprecated(std::string_view message) { return development_record(LEVEL_DEPRECATED, message, true, true); }

std::optional<Logger::Record> Logger::debug(const Value& message, std::optional<DebugConfig> config,
                                            CallSite where) {
    DebugConfig cfg = config.value_or(DebugConfig{.force = false, .backtrace = false, .output = 1});
    if (!cfg.force && Debug::level == 0) return std::nullopt;
    std::string at = std::string(where.file) + " line " + std::to_string(where.line);
    std::string text;
    if (message.is_null()) {
        text = "debug() was called without a message at " + at + ".";
    } else if (message.is_array() || message.is_object()) {
        text = at + ": ";
        try {
            text += JSON::Dump(message);
        } catch (const std::exception&) {
            text += message.to_string();  // what the codec refuses is still shown
        }
    } else {
        text = message.to_string();
        if (Regex::cached(R"(\A\d+(?:\.\d+)?\z)").matches(text)) text = "debug: " + text;
    }
    Record r{.message = std::move(text),
             .level = std::string(LEVEL_DEBUG),
             .output = cfg.output,
             .backtrace = cfg.backtrace};
    logger(r);
    return r;
}

int Logger::logger(std::string_view message) { return logger(Record{.message = std::string(message)}); }

int Logger::logger(Record r) {
    ErrnoGuard keep;
    int result = 1;
    const std::string message = r.message.empty() ? std::string(DEFAULT_MESSAGE) : r.message;
    const std::string level = r.level.value_or(std::string(DEFAULT_LEVEL));
    const int output = DISABLE_OUTPUT ? 0 : r.output.value_or(0);
    const bool trace = r.backtrace.value_or(backtrace_ != 0);
    const std::string service = r.service.value_or(find_progname());
    const std::string message_with_trace = trace ? backtrace(message) : message;
    const std::string stamp = log_timestamp();

    std::string line;
    if (level == LEVEL_RAW) {
        line = with_newline(message);
    } else {
        line = "[" + stamp + "] " + level + " [" + service + "] ";
        if (options_.log_pid.value_or(false)) line += "[" + std::to_string(::getpid()) + "] ";
        line = with_newline(line + message_with_trace);
    }

    if (!r.use_no_files.value_or(false)) {
        int fd;
        if (ALWAYS_OUTPUT_TO_STDERR) {
            fd = STDERR_FILENO;
        } else {
            if (get_fh() < 0) _open_logfile();
            fd = get_fh();
        }
        if (!write_fully(fd, line)) result = 0;
        if (is_panic_level(level)) {
            detail::UniqueFd panic_fd;
            if (open_log_for_append(panic_fd, PANIC_LOG_FILE)) {
                write_fully(panic_fd.get(),
                            with_newline("[" + stamp + "] " + level + " [" + service + "] " + message_with_trace));
                (void)panic_fd.close_checked();
            }
        }
    }

    if (output != 0) {
        std::string text;
        if (r.use_fullmsg.value_or(false)) {
            text = line;
        } else {
            text = with_newline(level + " [" + service + "] " + message);
            if (options_.timestamp_prefix.value_or(false)) text = "[" + stamp + "] " + text;
        }
        if (!_write_message(output, text)) result = 0;
    }

    if (is_fatal_level(level) || r.die.value_or(false)) {
        throw PlainError("(" + level + ") [" + std::to_string(::getpid()) + "] " + message);
    }
    return result;
}

int Logger::_write_message(int output, const std::string& text) {
    bool ok = true;
    if ((output == 1 || output == 3) && (options_.use_stdout.value_or(false) || tty(STDOUT_FILENO))) {
        ok = write_fully(STDOUT_FILENO, text) && ok;
    }
    if (output == 2 || output == 3) ok = write_fully(STDERR_FILENO, text) && ok;
    return ok ? 1 : 0;
}

int Logger::_open_logfile() {
    ErrnoGuard keep;
    if (!options_.alternate_logfile) options_.alternate_logfile = STD_LOG_FILE;
    const std::string& file = *options_.alternate_logfile;
    log_fh_.reset();
    usingstderr_ = 0;
    if (file == STD_LOG_FILE && Server::Utils::is_subprocess_of_vlsrvd()) {
        usingstderr_ = 1;
        return 1;
    }
    if (!open_log_for_append(log_fh_, file)) {
        usingstderr_ = 1;
    }
    return 1;
}

int Logger::set_fh(detail::UniqueFd fd) {
    log_fh_ = std::move(fd);
    usingstderr_ = 0;
    return 1;
}

int Logger::vllog(std::string_view message, std::string_view level, std::string_view service, bool no_console) {
    return create()->logger(Record{.message = std::string(message),
                                   .level = std::string(level),
                                   .service = std::string(service),
                                   .output = no_console ? 0 : 1,
                                   .backtrace = ENABLE_BACKTRACE ? *ENABLE_BACKTRACE : _get_backtrace_touchfile() != 0});
}

std::string Logger::backtrace(std::string_view message) {
    ErrnoGuard keep;
    const std::string full = Carp::safe_longmess(message);
    // The message comes first, then one frame a line; drop our own frames.
    std::string out = full.substr(0, std::min(full.size(), message.size()));
    std::size_t at = out.size();
    while (at < full.size()) {
        std::size_t nl = full.find('\n', at);
        std::size_t end = nl == std::string::npos ? full.size() : nl + 1;
        std::string_view line(full.data() + at, end - at);
        if (!is_logger_frame(line)) out += line;
        at = end;
    }
    return out;
}

int Logger::get_backtrace() const {
    if (ENABLE_BACKTRACE) return *ENABLE_BACKTRACE ? 1 : 0;
    return backtrace_;
}

int Logger::_get_backtrace_touchfile() { return path_exists(TRACE_TOUCH_FILE) ? 1 : 0; }

std::string Logger::progname_of(std::string_view invoked) {
    std::string name(invoked);
    if (auto m = Regex::cached(".+/(.+)$").match(name)) name = m->str(1);
    Regex::cached(R"(\..+$)").replace_first(name, "");
    Regex::cached(" .*$").replace_first(name, "");
    return name;
}

std::string Logger::find_progname() {
    ErrnoGuard keep;
    auto& cache = _process_answers();
    pid_t pid = ::getpid();
    if (cache.progname_pid != pid) {
        std::string invoked = program_invocation_name != nullptr ? program_invocation_name : "";
        if (invoked.empty()) invoked = detail::program_path();
        cache.progname = progname_of(invoked);
        cache.progname_pid = pid;
    }
    return cache.progname;
}

void Logger::notify(std::string_view call, const Record& record) {
    ErrnoGuard keep;
    const std::string service = record.service.value_or(std::string(DEFAULT_SERVICE));
    const std::string text = "[" + log_timestamp() + "] " + service + "\n" +
                             (record.message.empty() ? std::string("No message was given.\n") : backtrace(record.message));
    const std::string call_name(call);
    if (Notify::installed()) {
        try {
            Notify::notification_class("Application", std::string(CLASS_NAME),
                                       Notify::NotificationArgs{.service = service,
                                                                .call = call_name,
                                                                .attachment = {.name = "backtrace.txt",
                                                                               .content_type = "text/plain",
                                                                               .content = text},
                                                                .subject = record.subject.value_or("")});
        } catch (const std::exception&) {
            // A notification that cannot be sent must not stop the caller.
        }
        return;
    }
    const std::string subject =
        record.subject.value_or(std::string(CLASS_NAME) + "::" + call_name + " was called for " + service);
    if (iContact::installed()) {
        try {
            iContact::icontact(service, subject, text);
        } catch (const std::exception&) {
        }
        return;
    }
    write_fully(STDERR_FILENO, with_newline(subject + "\n" + text));
}

int Logger::redirect_stderr_to_error_log() {
    ErrnoGuard keep;
    detail::UniqueFd fd;
    if (!open_log_for_append(fd, STD_LOG_FILE)) return 0;
    std::fflush(stderr);
    // dup2 clears close-on-exec: standard error is meant to be inherited.
    return ::dup2(fd.get(), STDERR_FILENO) == STDERR_FILENO ? 1 : 0;
}

int Logger::is_sandbox() {
    auto& cache = _process_answers();
    if (!cache.sandbox) cache.sandbox = path_exists(SANDBOX_MARKER) ? 1 : 0;
    return *cache.sandbox;
}

int Logger::is_smoker() {
    auto& cache = _process_answers();
    if (!cache.smoker) cache.smoker = path_exists(SMOKER_MARKER) ? 1 : 0;
    return *cache.smoker;
}

Logger::ProcessAnswers& Logger::_process_answers() {
    // Never destroyed: records may be written while the process exits.
    static auto* answers = new ProcessAnswers;
    return *answers;
}

// The logger is a module of the program: code that must not depend on it
// at link time (the module loader) finds its warning entry by name.
VELMOR_REGISTER_MODULE("Velmor::Logger") {
    LoadModule::provide<std::function<void(const std::string&)>>(
        "Velmor::Logger", "warn", [](const std::string& message) { Debug::log_warn(message); });
}

}  // namespace Velmor

#include "scripts/rekindle_base.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "Velmor/Exception.hpp"
#include "Velmor/detail/UniqueFd.hpp"
#include "Velmor/FileUtils/Open.hpp"
#include "Velmor/LoadModule.hpp"
#include "Velmor/Output.hpp"
#include "Velmor/PwDiskCache.hpp"
#include "Velmor/Regex.hpp"
#include "Velmor/Rekindle.hpp"
#include "Velmor/Rekindle/Help.hpp"  // panel
#include "Velmor/Rekindle/Systemd.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/ServiceManager.hpp"
#include "Velmor/ServiceManager/Base.hpp"
#include "Velmor/Services/Env.hpp"
#include "Velmor/Services/Log.hpp"
#include "Velmor/Services/Log/Display.hpp"
#include "Velmor/Time/Local.hpp"
#include "Velmor/detail/ErrorText.hpp"
#include "Velmor/detail/Io.hpp"
#include "Velmor/detail/Printable.hpp"

namespace scripts::rekindle_base {

namespace {

using Velmor::PlainError;
using Velmor::Regex;

constexpr const char* ACTION_WORD_PATTERN = "^((?:re)?start|stop)$";
constexpr const char* CUSTOM_WORD_PATTERN = "^(?:--)?([a-z]+)$";

// Audit texts: the parent's command line when its file cannot be opened,
// and when nothing can be read from it.
constexpr const char* PARENT_UNKNOWN = "(parent command line unavailable)";
constexpr const char* PARENT_EMPTY = "(parent command line empty)";
constexpr const char* NULL_DEVICE = "/dev/null";

// The systemd stop short cut.
constexpr const char* SYSTEMD_SERVICE_ARG = "--systemd-service=";
// Without --systemd-service= there is no short cut.
constexpr const char* DEFAULT_UNIT = "";
constexpr const char* STOPPING_STATE = "deactivating";
constexpr const char* KILLED_CODE = "killed";

// run_from_argv's first word when the parent is not PID 1: the command was
// run by a person or a program, not by systemd.  The option parser leaves
// it alone.
constexpr const char* INTERACTIVE_WORD = "--interactive";

constexpr const char* STATUS_SET = "Service Status";
constexpr const char* FAILED_STATUS_SET = "Service Status at Failure";
constexpr const char* ERROR_SET = "Service Error";
constexpr const char* NO_STATUS_TEXT = "No status information is available from ";

using Velmor::detail::printable;

bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

bool any_arg_contains(const std::vector<std::string>& args, std::string_view text) {
    for (const auto& a : args) {
        if (contains(a, text)) return true;
    }
    return false;
}

bool any_arg_is(const std::vector<std::string>& args, std::string_view word) {
    for (const auto& a : args) {
        if (a == word) return true;
    }
    return false;
}

long parent_pid() {
    // getppid() always answers; 0 for a parent outside our PID namespace.
    return static_cast<long>(::getppid());
}

// A unit name as systemd writes it; anything else (an option-looking text
// above all) is never handed to the control program.
bool is_plain_unit_name(std::string_view unit) {
    return Regex::cached("^[A-Za-z0-9_:.@\\\\][A-Za-z0-9_:.@\\\\-]*$").matches(unit);
}

/// A service exception re-raised as a plain error keeps its error number for
/// the exit status.
class ServiceFailure : public PlainError {
  public:
    ServiceFailure(const std::string& text, const Velmor::Exception& cause)
        : PlainError(text), error_(cause.error().value_or(0)) {}
    int error() const { return error_; }

  private:
    int error_;
};

int unhandled_exit_status(const std::exception& e) {
    int error = 0;
    if (const auto* ve = dynamic_cast<const Velmor::Exception*>(&e)) error = ve->error().value_or(0);
    if (const auto* sf = dynamic_cast<const ServiceFailure*>(&e)) error = sf->error();
    if (error & 0xff) return error & 0xff;
    const int child = Velmor::detail::child_status();
    if (child != 0) {
        const int code = child == -1 ? 255 : (child >> 8) & 0xff;
        if (code) return code;
    }
    return 255;
}

void print_error_text(std::string_view text) {
    std::string line(text);
    if (line.empty() || line.back() != '\n') line += '\n';
    std::fflush(stdout);
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace

std::unique_ptr<Velmor::ServiceManager::Base> service_obj;

Velmor::ServiceManager::Base* get_current_service() { return service_obj.get(); }

// ---- naming ----------------------------------------------------------------

Naming name_invocation(std::string_view program, const std::vector<std::string>& args) {
    if (contains(program, REFUSED_NAME_TEXT)) {
        throw PlainError(fmt::format(
            "rekindle: refusing to run as \"{}\": a name holding \"{}\" names no service; use rekindle_base "
            "<service> or rekindle_<service>\n",
            printable(program), REFUSED_NAME_TEXT));
    }
    auto m = Regex::cached(NAME_PATTERN).match(program);
    // Perl's $ also matches before a final line break; a program name
    // ending with one is refused here.
    if (!m || m->end != program.size()) {
        throw PlainError(fmt::format(
            "rekindle: cannot tell the service from the program name \"{}\": the command must be called as "
            "rekindle_<service>, start<service> or stop<service>\n",
            printable(program)));
    }
    Naming n{m->str(1), m->str(2)};
    if ((n.service->empty() || *n.service == GENERIC_WORD) && !args.empty()) {
        n.generic = true;
        n.service.reset();
        for (const auto& a : args) {
            if (a.empty() || a[0] != '-') {
                n.service = a;
                break;
            }
        }
    }
    return n;
}

bool is_help_request(const std::vector<std::string>& args) { return any_arg_is(args, HELP_WORD); }

void append_action_options(std::vector<std::string>& args, std::string_view action) {
    const auto& word = Regex::cached(ACTION_WORD_PATTERN);
    const std::size_t given = args.size();
    for (std::size_t i = 0; i < given; ++i) {
        if (word.matches(args[i])) args.push_back(std::string(Velmor::Rekindle::OPTION_PREFIX) + args[i]);
    }
    if (action == "stop") args.push_back(std::string(Velmor::Rekindle::OPTION_PREFIX) + "stop");
}

void check_service_name(const std::optional<std::string>& name) {
    // "" and "0" name no service (they are false as a word, too).
    if (!name || name->empty() || *name == "0") {
        throw PlainError(
            "rekindle: no service given: call the command as rekindle_<service>, or as rekindle_base <service>\n");
    }
    if (Regex::cached(ACTION_WORD_PATTERN).matches(*name)) {
        throw PlainError(fmt::format(
            "rekindle: \"{}\" is an action, not a service: name the service (rekindle_base <service> {})\n",
            printable(*name), printable(*name)));
    }
    if (*name == GENERIC_WORD) {
        throw PlainError(fmt::format(
            "rekindle: \"{}\" is not a service: name the service (rekindle_base <service>)\n", GENERIC_WORD));
    }
}

// ---- audit line --------------------------------------------------------------

std::string clean_audit_text(std::string_view raw) {
    // Every run of bytes outside the printable ASCII range ('!' to '~':
    // white space, control bytes, bytes of other encodings) becomes one
    // space, and none is left at either end.  Such a run at the start or the
    // end is the only white space there can be, so it is dropped instead.
    std::string text;
    text.reserve(raw.size());
    bool gap = false;
    for (const char c : raw) {
        if (c < '!' || c > '~') {
            gap = true;
            continue;
        }
        if (gap && !text.empty()) text += ' ';
        gap = false;
        // The one translation: the fields are written in double quotes.
        text += c == '"' ? '\'' : c;
    }
    return text;
}

std::string parent_command_line(pid_t ppid) {
    const std::string path = fmt::format("/proc/{}/cmdline", static_cast<long>(ppid));
    Velmor::detail::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return PARENT_UNKNOWN;
    // The first line: up to and including the first line break.
    std::string line;
    for (;;) {
        const std::size_t from = line.size();
        if (Velmor::detail::read_append(fd.get(), line) <= 0) break;
        if (const auto nl = line.find('\n', from); nl != std::string::npos) {
            line.resize(nl + 1);
            break;
        }
    }
    if (line.empty()) return PARENT_EMPTY;
    return clean_audit_text(line);
}

bool runs_in_check_mode(std::string_view program, const std::vector<std::string>& args) {
    if (!any_arg_contains(args, Velmor::Rekindle::CHECK_OPTION)) return false;
    Naming naming;
    try {
        naming = name_invocation(program, args);
    } catch (const PlainError&) {
        return false;  // a refused invocation is audited
    }
    std::vector<std::string> words = args;
    append_action_options(words, naming.action);
    std::vector<std::string> rest;
    if (!Velmor::Rekindle::parse_action_options(words, rest).check) return false;
    // A custom action runs instead of the check; its words are known only to
    // the service's class, so any word that could name one is audited.
    const auto& custom = Regex::cached(CUSTOM_WORD_PATTERN);
    bool service_word_seen = false;
    for (const auto& w : rest) {
        if (naming.generic && !service_word_seen && naming.service && w == *naming.service) {
            service_word_seen = true;
            continue;
        }
        if (custom.matches(w)) return false;
    }
    return true;
}

std::string format_audit_line(std::string_view stamp, std::string_view program, std::string_view args, long ppid,
                              std::string_view parent) {
    return fmt::format("[{}] rekindle: program=\"{}\" args=\"{}\" ppid={} parent=\"{}\"\n", stamp, program, args,
                       ppid, parent);
}

namespace {

// The audit log must be what the command made it: a regular file of root's
// that nobody else may write.  The open follows no link (a link would send
// root's line to any file, a dangling one would create its target) and
// does not block (a FIFO without a reader would hang the command for
// good); the type is checked on the open descriptor, so nothing can be
// swapped in between.
bool open_audit_log(Velmor::detail::UniqueFd& log) {
    if (!Velmor::FileUtils::Open::sysopen_with_real_perms(
            log, AUDIT_LOG, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600))
        return false;
    struct stat st {};
    if (::fstat(log.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != 0 || (st.st_mode & 022) != 0) {
        log.reset();
        return false;
    }
    return true;
}

// One write on an append descriptor keeps concurrent lines apart.  On a
// full file system that write can be short: the part written is cut off
// again, so that the log never holds half a line for the next one to glue
// onto.  The lock keeps other invocations from appending between the
// write and the cut (a cut to a stale size would drop their line, or pad
// the file with zeros); it is held for one write only.
void append_whole_line(int fd, std::string_view line) {
    if (::flock(fd, LOCK_EX) != 0) return;  // SIGTERM: the run sequence ends with 143
    struct stat st {};
    if (::fstat(fd, &st) != 0) return;
    const ssize_t n = ::write(fd, line.data(), line.size());
    if (n >= 0 && static_cast<std::size_t>(n) == line.size()) return;
    [[maybe_unused]] const int cut = ::ftruncate(fd, st.st_size);
}

}  // namespace

void write_audit_line(std::string_view program, const std::vector<std::string>& args) {
    try {
        const long ppid = parent_pid();
        if (ppid <= 1 || runs_in_check_mode(program, args)) return;
        const std::string parent = parent_command_line(static_cast<pid_t>(ppid));
        const std::string line = format_audit_line(Velmor::Time::Local::localtime2timestamp(),
                                                   clean_audit_text(program), clean_audit_text(fmt::format("{}", fmt::join(args, " "))),
                                                   ppid, parent);
        Velmor::detail::UniqueFd log;
        if (!open_audit_log(log)) return;
        append_whole_line(log.get(), line);
    } catch (const std::exception&) {
        // The audit line never stops the command.
    }
}

// ---- run sequence --------------------------------------------------------------

bool _parent_is_systemd() { return parent_pid() == 1; }

void _exit(int status) { throw Velmor::ExitRequest{status}; }

int _exit_if_triggered_by_systemd_term_or_kill_signal(const std::vector<std::string>& args) {
    std::string unit = DEFAULT_UNIT;
    for (const auto& a : args) {
        if (contains(a, SYSTEMD_SERVICE_ARG)) {
            unit = a.compare(0, std::string_view(SYSTEMD_SERVICE_ARG).size(), SYSTEMD_SERVICE_ARG) == 0
                       ? a.substr(std::string_view(SYSTEMD_SERVICE_ARG).size())
                       : a;
            break;
        }
    }
    if (unit.empty() || unit == "0" || !any_arg_contains(args, "--stop") || !_parent_is_systemd()) return 1;
    if (!is_plain_unit_name(unit)) return 1;
    const auto r = Velmor::Rekindle::Systemd::get_code_and_signal_via_systemd(unit);
    if (r.active_state == STOPPING_STATE && r.exit_code == KILLED_CODE &&
        (r.exit_signal == "TERM" || r.exit_signal == "KILL")) {
        print_error_text(fmt::format(
            "rekindle: systemd already stopped {} with SIG{}; there is nothing left to stop.", unit,
            printable(r.exit_signal)));
        _exit(0);
    }
    return 1;
}

int _show_startup_log_for_srv(Velmor::ServiceManager::Base& obj, bool startup_log) {
    auto& backend = obj.service_manager();
    std::optional<Velmor::Rekindle::Systemd::PropertyMap> props;
    if (backend.can("service_via_systemd")) {
        if (const auto* p = backend.service_via_systemd()) props = *p;
    }
    Velmor::Services::Log::Display display({
        .service = obj.service_name(),
        .output_obj = obj.output_obj,
        .service_via_systemd = std::move(props),
        .startup_log = startup_log,
    });
    return display.show_startup_log();
}

int _show_fpm_status() {
    if (!contains(program_name, "apache_php_fpm") || !service_obj) return 0;
    service_obj->status();
    std::fputs("The PHP FastCGI Process Manager is running.\n", stdout);
    std::fflush(stdout);
    return 1;
}

void end_of_program() noexcept { service_obj.reset(); }

namespace {

void report_success(Velmor::ServiceManager::Base& obj) {
    static const std::pair<const char*, const char*> LABELS[] = {
        {"RESTART", "restarted"}, {"START", "started"}, {"RELOAD", "reloaded"}, {"STOP", "stopped"}};
    const std::string& label = obj.service_argv_action();
    for (const auto& [word, done] : LABELS) {
        if (label == word) {
            obj.output_obj->success(Velmor::Value(fmt::format("{} {} successfully.", obj.service(), done)));
            return;
        }
    }
}

std::string status_or_fallback(Velmor::ServiceManager::Base& obj) {
    return obj.service_status().value_or(NO_STATUS_TEXT + obj.class_name() + ".");
}


// The help request: the help module's usage text, then the end of the run.
[[noreturn]] void answer_help_request() {
    Velmor::LoadModule::load_scriptvm_module(Velmor::Rekindle::Help::MODULE);
    const auto* usage =
        Velmor::LoadModule::find_entry<Velmor::Rekindle::Help::Usage>(Velmor::Rekindle::Help::MODULE, "usage");
    if (!usage) throw PlainError("rekindle: the help module offers no usage text\n");
    _exit((*usage)(service));
}

// The service action: a custom action named by an argument, else the action
// the arguments ask for; at verbose level 1, the status after a restart,
// start or reload.
void run_service_action(Velmor::ServiceManager::Base& obj) {
    using Velmor::Rekindle::ARGV;
    std::optional<std::string> custom;
    const auto& word = Regex::cached(CUSTOM_WORD_PATTERN);
    for (const auto& a : ARGV) {
        auto m = word.match(a);
        if (m && obj.can(std::string(Velmor::ServiceManager::Base::CUSTOM_ACTION_PREFIX) + m->str(1))) {
            custom = m->str(1);
            obj.service_argv_action(*custom);
            break;
        }
    }
    Velmor::detail::check_term();
    // The report at verbose level 1 shows the log lines of this action:
    // mark where the logs end before it.
    {
        std::vector<std::string> rest;
        const auto asked = Velmor::Rekindle::parse_action_options(ARGV, rest);
        if (asked.verbose == 1 && !asked.status && !asked.check) {
            Velmor::Services::Log::mark_run_start(obj.service_name(), obj.service_name());
        }
    }
    if (custom) {
        obj.call_custom_action(*custom);
    } else {
        std::vector<std::string> words;
        if (!_parent_is_systemd()) words.emplace_back(INTERACTIVE_WORD);
        words.insert(words.end(), ARGV.begin(), ARGV.end());
        obj.run_from_argv(words);
    }
    Velmor::detail::check_term();

    if (obj.verbose() == 1 && obj.output_obj &&
        Regex::cached("^(RESTART|START|RELOAD)$").matches(obj.service_argv_action())) {
        obj.output_obj->display_message_set(STATUS_SET, status_or_fallback(obj));
        if (!any_arg_contains(ARGV, NO_FPM_STATUS_TEXT)) _show_fpm_status();
    }
}

// A service exception of the action: rethrown as the run's failure, or
// ignored on request, or reported by the service object (the run then
// fails with 255).  Any other exception goes on up.
void handle_service_exception(const Velmor::Exception& e) {
    using Velmor::Rekindle::ARGV;
    const std::string cls = e.class_name();
    if (!Velmor::is_service_exception_class(cls)) throw;
    if (e.isa("Velmor::Exception::Services::NotFound")) {
        throw ServiceFailure("rekindle: " + e.to_string_no_id(), e);
    }
    if (service_obj && Regex::cached("^Velmor::Exception::Services::(?:NotConfigured|NotInstalled)$").matches(cls) &&
        any_arg_is(ARGV, QUIET_WORD)) {
        print_error_text("rekindle: " + e.to_string() + " (ignored: " + QUIET_WORD + ")");
        _exit(0);
    }
    if (service_obj && service_obj->output_obj && service_obj->verbose() == 1 &&
        !Regex::cached("^(CHECK|STATUS)$").matches(service_obj->service_argv_action()) &&
        !Regex::cached("^Velmor::Exception::Services::(NotConfigured|Disabled|NotInstalled)$").matches(cls)) {
        std::fputs(fmt::format("The service action failed with an exception of type {}.\n", cls).c_str(), stdout);
        std::fflush(stdout);
        service_obj->output_obj->display_message_set(FAILED_STATUS_SET, status_or_fallback(*service_obj));
        service_obj->output_obj->display_message_set(ERROR_SET, e.to_string());
    } else {
        throw ServiceFailure("rekindle: the service action failed: " + e.to_string() + "\n", e);
    }
}

// The end of the run: the start-up log and the result report at verbose
// level 1; 255 after a reported failure, else 0.
int finish_run(Velmor::ServiceManager::Base& obj, bool failed) {
    const bool report = obj.verbose() == 1 && obj.output_obj;
    const std::string& label = obj.service_argv_action();
    if (report && !Regex::cached("^(CHECK|STATUS)$").matches(label)) {
        // A stop or a reload starts nothing: a start-up log would be an
        // earlier start's.
        _show_startup_log_for_srv(obj, !Regex::cached("^(STOP|STOP_UNWANTED|RELOAD|NOT_RELOADED|NONE)$").matches(label));
    }
    if (!failed) {
        if (report) report_success(obj);
    } else if (report) {
        obj.output_obj->error(Velmor::Value(fmt::format("The service \"{}\" failed.", obj.service())));
    }
    Velmor::detail::check_term();  // a SIGTERM up to the very end still means 143
    return failed ? 255 : 0;
}

}  // namespace

int run(std::string_view program, std::vector<std::string> args) {
    using Velmor::Rekindle::ARGV;
    program_name = std::string(program);
    ARGV = std::move(args);

    Velmor::PwDiskCache::enable();
    Velmor::Services::Env::setup_env_for_starting_a_daemon();
    Velmor::detail::check_term();  // SIGTERM from here on ends the run with 143

    Naming naming = name_invocation(program, ARGV);
    action = naming.action;
    service = naming.service;
    if (is_help_request(ARGV)) answer_help_request();
    append_action_options(ARGV, action);

    _exit_if_triggered_by_systemd_term_or_kill_signal(ARGV);
    check_service_name(service);
    Velmor::detail::check_term();

    bool failed = false;
    try {
        service_obj = Velmor::ServiceManager::create({{"service", Velmor::Value(*service)}});
        run_service_action(*service_obj);
    } catch (const Velmor::Exception& e) {
        failed = true;
        handle_service_exception(e);
    }
    return finish_run(*service_obj, failed);
}

namespace {

// A standard stream that is closed would be taken by the next file the
// command opens (the run lock, the audit log), and the command's messages
// would land in that file.  Each one closed is opened on the null device,
// which takes the lowest free descriptor: the closed one.  Not
// close-on-exec: the programs the command starts inherit these three.
bool open_closed_standard_streams() noexcept {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int got = ::open(NULL_DEVICE, fd == 0 ? O_RDONLY : O_WRONLY);
        if (got == fd) continue;
        if (got >= 0) ::close(got);
        return false;
    }
    return true;
}

// Output the caller never got is no success: standard output that could
// not be written, flushed or closed ends the command non-zero, with a
// message on standard error while that still works.  The check on close
// closes a duplicate, so descriptor 1 stays open for whatever runs at exit;
// a file system that reports its errors only when the file is closed (NFS)
// reports them there.
int finish_standard_output(int status) {
    int error = Velmor::detail::lost_output();
    bool lost = error != 0 || std::ferror(stdout) != 0;
    if (std::fflush(stdout) != 0) {
        lost = true;
        if (!error) error = errno;
    }
    const int copy = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (copy >= 0 && ::close(copy) != 0 && errno != EINTR) {
        lost = true;
        if (!error) error = errno;
    }
    if (!lost) return status;
    print_error_text(error ? "rekindle: the command's output was lost: standard output cannot be written: " +
                                 Velmor::detail::error_message(error)
                           : "rekindle: the command's output was lost: standard output cannot be written.");
    if (status != 0) return status;
    return (error & 0xff) ? (error & 0xff) : 255;
}

}  // namespace

int entry(int argc, char** argv) {
    if (!open_closed_standard_streams()) {
        const int error = errno;
        print_error_text("rekindle: the closed standard streams cannot be opened on " + std::string(NULL_DEVICE) +
                         ": " + Velmor::detail::error_message(error));
        return (error & 0xff) ? (error & 0xff) : 255;
    }
    const std::string program = argc > 0 && argv[0] ? argv[0] : "";
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);

    int status;
    bool returned = false;
    try {
        write_audit_line(program, args);
        status = run(program, std::move(args));
        returned = true;
    } catch (const Velmor::ExitRequest& request) {
        status = request.status;
    } catch (const std::exception& e) {
        print_error_text(e.what());
        status = unhandled_exit_status(e);
    }
    end_of_program();
    // An exit request a clean-up step met (it could not be thrown there)
    // ends a run that returned; SIGTERM at any point, during the last
    // clean-up too, means 143.
    if (const auto later = Velmor::detail::take_deferred_exit(); later && returned) status = *later;
    if (Velmor::detail::term_pending()) status = Velmor::detail::TERM_EXIT_STATUS;
    return finish_standard_output(status);
}

}  // namespace scripts::rekindle_base

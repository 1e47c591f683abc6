#include "Velmor/Services/Log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <map>

#include <fmt/format.h>

#include "Velmor/ConfigFiles/Apache.hpp"
#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Exception.hpp"
#include "Velmor/MysqlUtils/Logs.hpp"
#include "Velmor/OS.hpp"
#include "Velmor/Regex.hpp"
#include "Velmor/detail/UniqueFd.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/SafeRun/Object.hpp"
#include "Velmor/TimeHiRes.hpp"
#include "Velmor/Validate/Service.hpp"
#include "Velmor/detail/Io.hpp"

namespace Velmor::Services::Log {

namespace {

// The one service whose start-up log carries pages of configuration
// warnings that hide the real problem.
constexpr std::string_view NOISY_SERVICE = "httpd";
constexpr std::string_view NO_STARTUP_LOG = "The service has no start-up log.";
constexpr std::string_view NOTHING_LOGGED = "(The start-up log is empty.)";

std::optional<std::vector<std::string>> g_logs_to_check;
// Start-up log name -> why this run's output could not go into it.
std::map<std::string, std::string, std::less<>> g_unused_startup_logs;

// The start of this run's action: each marked log's size, and the time.
struct RunMark {
    double time = 0;
    std::map<std::string, off_t, std::less<>> sizes;
};
std::optional<RunMark> g_run_mark;

std::optional<off_t> marked_size(std::string_view path) {
    if (!g_run_mark) return std::nullopt;
    const auto it = g_run_mark->sizes.find(path);
    if (it == g_run_mark->sizes.end()) return std::nullopt;
    return it->second;
}

bool contains_nocase(std::string_view text, std::string_view word) {
    auto it = std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
    return it != text.end();
}

// Opens a log for reading.  O_NONBLOCK keeps a FIFO from blocking the open;
// anything but a plain file is then refused before a byte is read.
detail::UniqueFd open_plain_file(const std::string& path, int extra_flags, std::string& error) {
    detail::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | extra_flags));
    if (!fd) {
        error = errno_text(errno);
        return fd;
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) {
        error = errno_text(errno);
        return detail::UniqueFd();
    }
    if (!S_ISREG(st.st_mode)) {
        error = "not a plain file";
        return detail::UniqueFd();
    }
    return fd;
}

// Reads up to `limit` bytes (all when limit is 0) from the current offset.
// Returns 0 or the read's error number.
int read_up_to(int fd, std::size_t limit, std::string& out) {
    char buf[65536];
    for (;;) {
        std::size_t want = sizeof buf;
        if (limit) {
            if (out.size() >= limit) return 0;
            want = std::min(want, limit - out.size());
        }
        const ssize_t n = detail::read_some(fd, buf, want);
        if (n < 0) {
            if (errno == EINTR) detail::check_term();
            return errno;
        }
        if (n == 0) return 0;
        out.append(buf, static_cast<std::size_t>(n));
    }
}

// Lines as Perl's split /\n/ gives them: trailing empty lines dropped.
std::vector<std::string> split_lines(std::string_view data) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= data.size()) {
        const std::size_t nl = data.find('\n', start);
        if (nl == std::string_view::npos) {
            lines.emplace_back(data.substr(start));
            break;
        }
        lines.emplace_back(data.substr(start, nl - start));
        start = nl + 1;
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

std::string format_errors(const std::vector<ErrorRecord>& errors) {
    std::string text;
    for (const auto& e : errors) text += fmt::format("\n{} “{}”: {}", e.op, e.path, e.error);
    return text;
}

// The journal lines ("1799000000.123456 host unit[pid]: text") written at
// `since` or later, each with its time as the journal's short form shows it.
std::string journal_since(std::string_view lines, double since) {
    std::string kept;
    bool keep = false;
    for (const auto& line : split_lines(lines)) {
        const auto m = Regex::cached(R"(^(\d+)(\.\d+)? )").match(line);
        if (m) {
            const double at = std::strtod(line.c_str(), nullptr);
            keep = at >= since;
            if (!keep) continue;
            const std::time_t seconds = static_cast<std::time_t>(at);
            std::tm local{};
            char stamp[32] = "";
            if (::localtime_r(&seconds, &local)) std::strftime(stamp, sizeof stamp, "%b %d %H:%M:%S", &local);
            kept += stamp;
            kept.append(line, m->str(0).size() - 1);
        } else if (keep) {
            kept += line;  // a line that continues a kept entry
        } else {
            continue;
        }
        kept += '\n';
    }
    return kept;
}

// Keeps the last STARTUP_LOG_READ_BYTES of a start-up log that had `total`
// bytes: the piece of a line the cut leaves in front goes, and a first line
// tells how much was left out.
void keep_startup_log_tail(std::string& text, std::size_t total) {
    const std::size_t limit = STARTUP_LOG_READ_BYTES;
    if (text.size() > limit) text.erase(0, text.size() - limit);
    if (total <= limit) return;
    if (const std::size_t nl = text.find('\n'); nl != std::string::npos) text.erase(0, nl + 1);
    text.insert(0, fmt::format("(The first {} bytes of the start-up log are left out.)\n", total - text.size()));
}

// The journal part of `systemctl status`, after the header's blank line.
Result systemctl_status(std::string_view service) {
    std::optional<SafeRun::Object> run;
    try {
        // The control program's fixed LANG and TZ, as for every query.
        Rekindle::Systemd::QueryEnvironment env;
        run.emplace(SafeRun::Object::Options{
            .program = Rekindle::Systemd::SYSTEMCTL,
            .args = g_run_mark ? std::vector<std::string>{"status", "--no-pager", "--full", "--output=short-unix", "--",
                                                          Rekindle::Systemd::unit_name(service)}
                               : std::vector<std::string>{"status", "--no-pager", "--full", "--",
                                                          Rekindle::Systemd::unit_name(service)},
            .timeout = 30,
        });
    } catch (const Exception& e) {
        return {false, fmt::format("The system could not read the status of “{}”: {}", service, e.to_string_no_id())};
    }
    if (run->exec_failed()) {
        return {false, fmt::format("The system could not read the status of “{}”: {}", service, run->stderr_r())};
    }
    const std::string& out = run->stdout_r();
    // Drop the header: every line up to and including the first blank one.
    std::size_t pos = 0;
    while (pos < out.size()) {
        const std::size_t nl = out.find('\n', pos);
        const std::string_view line(out.data() + pos, (nl == std::string::npos ? out.size() : nl) - pos);
        pos = nl == std::string::npos ? out.size() : nl + 1;
        if (line.find_first_not_of(" \t\r\f\v") == std::string_view::npos) {
            return {true, g_run_mark ? journal_since(std::string_view(out).substr(pos), g_run_mark->time)
                                     : out.substr(pos)};
        }
    }
    return {true, std::string()};
}

}  // namespace

std::string get_service_name_from_legacy_name(std::string_view service) {
    if (contains_nocase(service, "ftp")) return "ftpd";
    if (contains_nocase(service, "exim")) return "exim";
    if (service == "imap") return "dovecot";
    if (service == "mysqld" || service == "mariadb") return "mysql";
    return std::string(service);
}

std::string startup_log_name(std::string_view service) { return get_service_name_from_legacy_name(service) + ".log"; }

std::string startup_log_path(std::string_view service) { return STARTUP_LOG_DIR + "/" + startup_log_name(service); }

void note_unused_startup_log(std::string_view service, std::string text) {
    g_unused_startup_logs[startup_log_name(service)] = std::move(text);
}

Result fetch_service_startup_log(std::string_view service,
                                 const std::optional<Rekindle::Systemd::PropertyMap>& unit) {
    ErrnoGuard keep;
    if (!Validate::Service::is_valid(service)) {
        return {false, fmt::format("“{}” is not a valid service name.", service)};
    }
    std::string text;
    if (OS::is_systemd() && (unit || Rekindle::Systemd::has_service_via_systemd(service))) {
        Result status = systemctl_status(service);
        if (!status.ok) return status;
        text = std::move(status.text);
        keep_startup_log_tail(text, text.size());
    } else {
        const std::string path = startup_log_path(service);
        const auto unused = g_unused_startup_logs.find(startup_log_name(service));
        std::string note = unused == g_unused_startup_logs.end() ? std::string() : unused->second + "\n";
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || st.st_size == 0) {
            if (!note.empty()) return {true, std::move(note)};
            return {false, std::string(NO_STARTUP_LOG)};
        }
        std::string error;
        detail::UniqueFd fd = open_plain_file(path, O_NOFOLLOW, error);
        if (!fd) return {false, fmt::format("The system could not open “{}”: {}", path, error)};
        // Only the tail, however much the programs wrote.
        if (::fstat(fd.get(), &st) != 0) {
            return {false, fmt::format("The system could not read the start-up log of “{}”: {}", service,
                                       errno_text(errno))};
        }
        const auto total = static_cast<std::size_t>(st.st_size);
        if (total > STARTUP_LOG_READ_BYTES &&
            ::lseek(fd.get(), static_cast<off_t>(total - STARTUP_LOG_READ_BYTES), SEEK_SET) < 0) {
            return {false, fmt::format("The system could not read the start-up log of “{}”: {}", service,
                                       errno_text(errno))};
        }
        if (const int e = read_up_to(fd.get(), STARTUP_LOG_READ_BYTES, text)) {
            return {false, fmt::format("The system could not read the start-up log of “{}”: {}", service,
                                       errno_text(e))};
        }
        keep_startup_log_tail(text, std::max(total, text.size()));
        text.insert(0, note);
    }
    if (text.empty()) text = NOTHING_LOGGED;
    _decruft_log_for_service(service, text);
    return {true, std::move(text)};
}

void _decruft_log_for_service(std::string_view service, std::string& log) {
    if (service != NOISY_SERVICE || log.size() <= LOG_READ_BYTES) return;
    // The line end in front lets a warning on the first line go as well.
    log.insert(0, "\n");
    Regex::cached(R"(\n[ \t]*Warning:[^\n]+)").replace_all(log, "");
    Regex::cached(R"(\n\S+[ \t]*Warning:[^\n]+)").replace_all(log, "");
    Regex::cached(R"(\n\[[^\]]+\] \[warn\] [^\n]+)").replace_all(log, "");
    Regex::cached(R"(^\n)").replace_first(log, "");
}

std::string _os_logs_to_check() {
    const std::string path = OS::maillog_path();
    // The mail log's file name, relative to LOG_DIR when it lies there.
    const auto m = Regex::cached(R"(([^/]+)$)").match(path);
    if (!m) throw PlainError("The mail log path “" + path + "” names no file.");
    const std::string prefix = LOG_DIR + "/";
    if (path.compare(0, prefix.size(), prefix) == 0) return path.substr(prefix.size());
    if (path.front() == '/') return path;
    return m->str(1);
}

const std::vector<std::string>& logs_to_check() {
    if (!g_logs_to_check) g_logs_to_check = std::vector<std::string>{"messages", "syslog", _os_logs_to_check()};
    return *g_logs_to_check;
}

void _reset_for_tests() { g_logs_to_check.reset(); }

int _read_log(std::string& text, const LogOptions& o, std::vector<ErrorRecord>& errors) {
    ErrnoGuard keep;
    const std::string file = o.file.empty() ? o.path : o.file;
    auto fail = [&](std::string op, std::string error) {
        errors.push_back({std::move(op), file, o.path, std::move(error)});
        return 0;
    };
    std::string error;
    detail::UniqueFd fd = open_plain_file(o.path, 0, error);
    if (!fd) return fail("open", error);
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return fail("open", errno_text(errno));
    off_t start = st.st_size - static_cast<off_t>(o.read_bytes);
    // A read that starts before the end of a line: its first piece is no line.
    bool cut = start > 0;
    // Marked at the start of this run's action: only what was written since
    // (all of a log that shrank meanwhile: it was rotated).
    if (const auto mark = marked_size(o.path); mark && *mark <= st.st_size) {
        if (*mark == st.st_size) return 1;
        if (*mark >= start) {
            start = *mark;
            cut = false;
        }
    }
    if (start > 0 && ::lseek(fd.get(), start, SEEK_SET) < 0) return fail("seek", errno_text(errno));
    std::string data;
    if (const int e = read_up_to(fd.get(), o.read_bytes, data)) return fail("read", errno_text(e));
    if (data.empty()) return fail("read", "no data");

    std::vector<std::string> lines = split_lines(data);
    if (cut && data.size() == o.read_bytes && !lines.empty()) lines.erase(lines.begin());
    if (lines.size() > o.max_messages) lines.erase(lines.begin(), lines.end() - static_cast<long>(o.max_messages));

    const Regex& keep_line = Regex::cached(o.log_regex);
    std::string kept;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (!keep_line.matches(*it)) continue;
        if (!kept.empty()) kept += '\n';
        kept += *it;
    }
    if (!kept.empty()) {
        if (!text.empty()) text += '\n';
        text += kept;
    }
    return 1;
}

namespace {

struct Entry {
    std::string key;
    LogOptions options;
};

// The logs read for the services, and the names their lines must carry.
std::vector<Entry> service_logs(std::string_view services, std::optional<std::string_view> command,
                                std::vector<std::string>& names) {
    names = Regex::cached(R"([\|\&]+)").split(services);
    std::vector<Entry> logs;
    for (const auto& name : logs_to_check()) logs.push_back({name, {.read_bytes = 8192, .max_messages = 5}});

    if (services.find("ftp") != std::string_view::npos) {
        names = {"pure-ftpd", "proftpd", "vsftpd"};
    } else if (services.find("syslogd") != std::string_view::npos && command && !command->empty()) {
        names = {std::string(*command)};
    } else if (contains_nocase(services, "exim")) {
        logs.push_back({"exim_mainlog", {.read_bytes = 8192, .max_messages = 64}});
    } else if (contains_nocase(services, "velmor_php_fpm")) {
        logs.push_back({std::string(Config::Install::ROOT) + "/logs/php-fpm/error.log",
                        {.read_bytes = 8192, .max_messages = 64}});
    } else if (contains_nocase(services, "httpd")) {
        logs.push_back({ConfigFiles::Apache().file_error_log(), {.read_bytes = 32768, .max_messages = 4096}});
        names = {"httpd", "apache2"};
    } else if (contains_nocase(services, "mysql")) {
        logs.push_back({MysqlUtils::Logs::get_mysql_error_log_file(), {.read_bytes = 8192, .max_messages = 128}});
        names = {"mysqld"};
    }
    for (auto& log : logs) {
        log.options.path = log.key.front() == '/' ? log.key : LOG_DIR + "/" + log.key;
        log.options.file = log.key;
    }
    return logs;
}

}  // namespace

void mark_run_start(std::string_view services, std::optional<std::string_view> command) {
    ErrnoGuard keep;
    g_run_mark.reset();
    RunMark mark;
    mark.time = TimeHiRes::time();
    std::vector<std::string> names;
    try {
        for (const auto& log : service_logs(services, command, names)) {
            struct stat st;
            // A log that does not exist yet: everything it will hold is new.
            mark.sizes[log.options.path] = ::stat(log.options.path.c_str(), &st) == 0 ? st.st_size : 0;
        }
    } catch (const std::exception&) {
        // Where a log lies could not be told: no mark, the report shows the
        // logs' tails as before (the display never fails the action).
        return;
    }
    g_run_mark = std::move(mark);
}

void _forget_run_start() { g_run_mark.reset(); }

Result fetch_service_log_messages(std::string_view services, std::optional<std::string_view> command) {
    std::vector<std::string> names;
    std::vector<Entry> logs = service_logs(services, command, names);

    for (const auto& name : names) {
        if (!Validate::Service::is_valid(name)) return {false, fmt::format("“{}” is not a valid service name.", name)};
    }
    if (names.empty()) return {true, std::string()};

    std::string alternation;
    for (const auto& name : names) {
        if (!alternation.empty()) alternation += '|';
        alternation += quotemeta(name);
    }
    // "exim[123]:", "exim:" and ".../exim" name the service in a log line.
    const std::string pattern =
        fmt::format(R"((?:\b(?:{0})\[\d+\]:|\b(?:{0}):|/(?:{0})\b))", alternation);

    std::string text;
    std::vector<ErrorRecord> errors;
    int read = 0;
    for (auto& log : logs) {
        log.options.log_regex = pattern;
        read += _read_log(text, log.options, errors);
    }
    if (read == 0) {
        return {false, fmt::format("The system could not read any log for “{}”:{}", services, format_errors(errors))};
    }
    return {true, std::move(text)};
}

Result fetch_log_tail(const std::string& path, std::size_t lines) {
    std::string text;
    std::vector<ErrorRecord> errors;
    if (!_read_log(text, {.path = path, .read_bytes = 8192, .max_messages = lines}, errors)) {
        return {false, fmt::format("The system could not read “{}”:{}", path, format_errors(errors))};
    }
    return {true, std::move(text)};
}

}  // namespace Velmor::Services::Log

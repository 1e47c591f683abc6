// Velmor::Services::Log: a service's start-up log, its recent messages in the
// system's logs, and the tail of one log file.
//
// The start-up log of a service is, on a systemd host with a unit, the
// journal part of the unit's status; otherwise the file that
// Velmor::Rekindle::logged_startup writes (startup_log_path() is the one
// place that forms its path, for the writer and the readers).  Logs are never
// read whole: at most read_bytes from their end, in one read.  Only plain
// files are read: a FIFO or a device named as a log is refused, never waited
// on.  Failures come back as (ok = false, message), never thrown, except the
// plain error of logs_to_check() when the mail log has no file name.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Velmor/Config/Install.hpp"
#include "Velmor/Rekindle/Systemd.hpp"

namespace Velmor::Services::Log {

/// Directory of the start-up log files (made with mode 0700 on first need).
inline std::string STARTUP_LOG_DIR = std::string(Config::Install::VAR_DIR) + "/startup_logs";
/// Directory in which relative log names are looked up.
inline std::string LOG_DIR = "/var/log";
/// Bytes read from the end of a log, and lines kept, by default.
inline std::size_t LOG_READ_BYTES = 8192;
inline std::size_t MAX_LOG_MESSAGES = 5;
/// Bytes shown from the end of a start-up log at most (the lines before
/// are left out, and a first line says so).
inline std::size_t STARTUP_LOG_READ_BYTES = 65536;

/// (ok, text): with ok false the text is an error message.
struct Result {
    bool ok = false;
    std::string text;
    friend bool operator==(const Result&, const Result&) = default;
};

/// How one log is read.
struct LogOptions {
    std::string path{};
    /// Name used in error records; the path when empty.
    std::string file{};
    std::size_t read_bytes = 8192;
    std::size_t max_messages = 5;
    /// Pattern a kept line must match ("." keeps every non-empty line).
    std::string log_regex = ".";
};

/// A failed read: the step ("open", "seek", "read"), the log, the error.
struct ErrorRecord {
    std::string op;
    std::string file;
    std::string path;
    std::string error;
};

/// The name under which a service's start-up log is kept: legacy names
/// share the log of their current name.
std::string get_service_name_from_legacy_name(std::string_view service);

/// The file name of the service's start-up log in STARTUP_LOG_DIR, and its
/// path (no validation here).
std::string startup_log_name(std::string_view service);
std::string startup_log_path(std::string_view service);

/// Records for the rest of the run why the service's start-up log could not
/// take a program's output (the output went elsewhere): the start-up log
/// that fetch_service_startup_log gives then begins with that text.
void note_unused_startup_log(std::string_view service, std::string text);

/// The service's start-up log.  unit: the unit properties when the caller
/// has them (else systemd is asked on a systemd host).
Result fetch_service_startup_log(std::string_view service,
                                 const std::optional<Rekindle::Systemd::PropertyMap>& unit = std::nullopt);

/// Recent lines about the services ("exim|dovecot") from the system logs
/// and the services' own logs, newest first.
Result fetch_service_log_messages(std::string_view services, std::optional<std::string_view> command = std::nullopt);

/// Marks the start of the action of this run: the logs' sizes (of the logs
/// fetch_service_log_messages reads for the services) and the time.  From
/// then on the messages read from those logs are the lines written since,
/// and a systemd unit's start-up log holds the journal lines since then: the
/// report of an action shows what belongs to it, not every earlier start's.
void mark_run_start(std::string_view services, std::optional<std::string_view> command = std::nullopt);
/// Forgets the mark (tests).
void _forget_run_start();

/// The last `lines` non-empty lines of a log, newest first.
Result fetch_log_tail(const std::string& path, std::size_t lines);

/// The three logs every message search reads (computed once per process).
/// Throws PlainError when the mail log's path has no file name.
const std::vector<std::string>& logs_to_check();

/// Reads one log as the options say and appends its kept lines to text.
/// Returns 1 when the log was read, 0 with a record in errors otherwise.
int _read_log(std::string& text, const LogOptions& options, std::vector<ErrorRecord>& errors);

/// Drops the warning lines of the one service whose start-up log is noisy,
/// when the log is longer than LOG_READ_BYTES.
void _decruft_log_for_service(std::string_view service, std::string& log);

/// The file name of the operating system's mail log.
std::string _os_logs_to_check();

/// For tests: forget the list of logs_to_check().
void _reset_for_tests();

}  // namespace Velmor::Services::Log

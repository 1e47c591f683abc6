// Velmor::ServiceManager::Base: whether a service is up, the waits for its
// PID file and its status, and the clearing of its ports.
//
// Elapsed time is counted in whole seconds of the monotonic clock, so a step
// of the wall clock neither shortens nor lengthens a wait.
#include "Velmor/ServiceManager/Base.hpp"

#include <sys/stat.h>

#include <cmath>
#include <set>

#include <fmt/format.h>

#include "Velmor/Carp.hpp"  // panel
#include "Velmor/Kill/AppPort.hpp"  // panel
#include "Velmor/Local.hpp"
#include "Velmor/Logger.hpp"
#include "Velmor/Proc/Stat.hpp"
#include "Velmor/Regex.hpp"
#include "Velmor/TimeHiRes.hpp"
#include "Velmor/detail/Deadline.hpp"
#include "Velmor/detail/Io.hpp"
#include "Velmor/detail/Number.hpp"
#include "Velmor/detail/Runtime.hpp"

namespace Velmor::ServiceManager {

namespace {

long whole_seconds_now() { return static_cast<long>(std::floor(detail::monotonic_seconds())); }

bool is_plain_file(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_directory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether pid names a live process (a zombie has ended).
bool is_live(const std::string& proc_dir, pid_t pid) {
    const auto stat = detail::read_small_file(fmt::format("{}/{}/stat", proc_dir, pid), 1024);
    if (!stat) return false;
    const auto split = Proc::Stat::split(*stat);
    const auto state = split ? Proc::Stat::field(split->rest, 0) : std::nullopt;
    return state && *state != "Z" && *state != "X";
}

// What a start's status wait learns on the way that settles the start as
// failed: the back-end says so (a failed unit), or the PID file, whose
// process was up when the wait began, has named no live process for
// PIDFILE_GONE_GRACE seconds (missing, empty, or naming an ended process).
class StartFailureWatch {
  public:
    explicit StartFailureWatch(Base& obj) : obj_(obj) {}

    std::optional<std::string> check(bool new_second) {
        if (new_second) {
            if (auto why = obj_.service_manager().start_failure(obj_)) return why;
        }
        const std::string& path = obj_.pidfile();
        if (path.empty()) return std::nullopt;
        std::optional<pid_t> pid;
        if (auto line = detail::read_first_line(path)) pid = detail::parse_pid(*line);
        if (pid && is_live(Base::PROC_DIR, *pid)) {
            gone_since_ = -1;
            return std::nullopt;
        }
        const double now = detail::monotonic_seconds();
        if (gone_since_ < 0) gone_since_ = now;
        if (now - gone_since_ < Base::PIDFILE_GONE_GRACE) return std::nullopt;
        return pid ? fmt::format("The process {} of the PID file “{}” of “{}” has ended.", *pid, path, obj_.service())
                   : fmt::format("The PID file “{}” of “{}” names no process any more.", path, obj_.service());
    }

  private:
    Base& obj_;
    double gone_since_ = -1;  // monotonic seconds; -1 while the process lives
};

std::string escape_pattern(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

bool Base::is_up(const std::optional<std::string>& via) {
    Manager::Backend& backend = service_manager();
    if (backend.can("is_up")) return backend.is_up(*this).value_or(false);
    const std::string text = get_status_string();
    const bool up = is_true(Value(text));
    if (via && is_true(Value(*via))) {
        return up && Regex(escape_pattern(*via) + std::string(UP_VIA_SUFFIX)).matches(text);
    }
    return up;
}

int Base::is_up_via_pidfile() {
    const std::string path = pidfile();
    if (path.empty()) return 0;
    if (!is_directory(PROC_DIR)) {
        throw PlainError(Carp::safe_longmess(
            fmt::format("The process directory “{}” is missing: no process can be judged.", PROC_DIR)));
    }
    const int timeout = startup_timeout();
    const long start = whole_seconds_now();
    bool found = false;
    while (whole_seconds_now() - start <= timeout) {
        if (is_plain_file(path)) {
            found = true;
            break;
        }
        TimeHiRes::sleep(0.05);
    }
    if (!found) {
        Local no_trace(Logger::ENABLE_BACKTRACE, std::optional<bool>(false));
        logger().warn(fmt::format("The PID file “{}” of “{}” did not appear within {} seconds.", path, service(),
                                  timeout));
        return 0;
    }
    if (can("pidfile_precheck")) pidfile_precheck();

    // The daemon may still be writing the file: a few tries.  Only a PID of
    // 2 or more counts (the one strict parser: no 0, 1 or negative value).
    std::optional<pid_t> pid;
    for (int tries = 0; tries < PIDFILE_READ_TRIES; ++tries) {
        if (auto line = detail::read_first_line(path)) pid = detail::parse_pid(*line);
        if (pid) break;
        TimeHiRes::sleep(0.1);
    }
    if (!pid) return 0;
    return is_directory(fmt::format("{}/{}", PROC_DIR, *pid)) ? 1 : 0;
}

std::string Base::wait_for_service_status(int attempt) {
    if (!can_check_service_status()) return "1";
    const std::string& name = service();
    if (attempt == 0) {
        if (verbose() == 1) {
            output_partial(fmt::format(" waiting for “{}” to come up …", name));
        } else {
            debug({fmt::format("Waiting for “{}” to come up.", name)});
        }
    }
    service_status(std::nullopt);
    std::string status_text;
    const long start = whole_seconds_now();
    std::set<long> seen;
    long elapsed = 0;
    // Only a start's wait ends early: a graceful or in-place restart may
    // pass through states that would look like a failure here.
    std::optional<StartFailureWatch> watch;
    if (start_wait_) watch.emplace(*this);
    while (elapsed < STATUS_WAIT_SECONDS) {
        if (verbose() == 1 && !seen.count(elapsed)) output_partial(".");
        try {
            status_text = status();
        } catch (const std::exception&) {
            // Down (or not judged yet): keep waiting.  ExitRequest (SIGTERM)
            // is no std::exception and ends the wait.
            status_text.clear();
        }
        if (is_true(Value(status_text))) break;
        elapsed = whole_seconds_now() - start;
        const bool new_second = !seen.count(elapsed);
        if (new_second) {
            debug({fmt::format("“{}” is not up after {} seconds.", name, elapsed)});
            seen.insert(elapsed);
        }
        if (watch) {
            if (auto why = watch->check(new_second)) {
                warn({*why, fmt::format("The start of “{}” failed.", name)});
                break;
            }
        }
        TimeHiRes::sleep(0.05);
    }
    service_status(status_text);
    return status_text;
}

bool Base::kill_apps_on_ports(const std::vector<std::string>& exclude_ips) {
    const std::vector<int>& list = ports();
    if (list.empty()) return false;
    debug({"Ending whatever holds the ports", fmt::format("{}", fmt::join(list, ", "))});
    Kill::AppPort::kill_apps_on_ports({.ports = list, .verbose = Kill::AppPort::VERBOSE, .exclude_ips = exclude_ips});
    return true;
}

}  // namespace Velmor::ServiceManager

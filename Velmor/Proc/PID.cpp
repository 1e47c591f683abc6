#include "Velmor/Proc/PID.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Exception.hpp"
#include "Velmor/detail/Number.hpp"
#include "Velmor/detail/WallClock.hpp"

namespace Velmor::Proc {

namespace {

[[noreturn]] void invalid(std::string_view text) {
    throw Exception::create("Params::Invalid", Object{{"name", std::string(text)}});
}

}  // namespace

PID::PID(std::string_view pid) {
    if (pid.empty() || !detail::is_decimal_digits(pid)) invalid(pid);
    init(detail::parse_integer(pid, 1, detail::PID_MAX), pid);
}

PID::PID(long long pid) {
    const std::string text = std::to_string(pid);
    init(pid >= 1 && pid <= detail::PID_MAX ? std::optional<long long>(pid) : std::nullopt, text);
}

void PID::init(std::optional<long long> pid, std::string_view text) {
    if (!pid) invalid(text);  // zero, or beyond any PID
    pid_ = static_cast<pid_t>(*pid);
    pin_.emplace(pid_, PROC_PATH);
    if (pin_->gone()) _ended_die();
    // The start time read after the pin is the pinned process's when it
    // still exists after the read.
    ctime_ = _fetch_ctime();
    if (!ctime_ || !pin_->alive()) _ended_die();
}

std::string PID::_proc_pid_path() const { return PROC_PATH + "/" + std::to_string(pid_); }

std::optional<std::uint64_t> PID::_fetch_ctime() const { return Stat::read_starttime(PROC_PATH, pid_); }

void PID::_ended_die() const { throw Exception::create("Processes::Ended", Object{{"pid", pid_}}); }

std::uint64_t PID::ctime() {
    if (!ctime_) {
        ctime_ = _fetch_ctime();
        if (!ctime_) _ended_die();
    }
    return *ctime_;
}

bool PID::is_running() const { return pin_ && pin_->alive(); }

void PID::check_same() const {
    if (!is_running()) _ended_die();
}

uid_t PID::uid(Stat::OwnerRule rule) {
    auto& cached = uid_[rule == Stat::OwnerRule::Effective ? 0 : 1];
    if (!cached) {
        ErrnoGuard keep;
        struct stat st;
        const std::string dir = _proc_pid_path();
        if (::stat(dir.c_str(), &st) != 0) _ended_die();
        const auto uid = Stat::owner_uid(AT_FDCWD, dir, st.st_uid, rule);
        if (!uid) _ended_die();
        // Read first, then make sure it was still our process that answered.
        check_same();
        cached = *uid;
    }
    return *cached;
}

std::vector<std::string> PID::cmdline() {
    if (!cmdline_) {
        std::string raw;
        if (!Stat::read_at(AT_FDCWD, (_proc_pid_path() + "/cmdline").c_str(), raw)) _ended_die();
        check_same();
        std::vector<std::string> words;
        std::size_t start = 0;
        while (start < raw.size()) {
            const auto nul = raw.find('\0', start);
            const std::size_t end = nul == std::string::npos ? raw.size() : nul;
            words.emplace_back(raw, start, end - start);
            start = end + 1;
        }
        while (!words.empty() && words.back().empty()) words.pop_back();
        cmdline_ = std::move(words);
    }
    return *cmdline_;
}

std::string PID::state() {
    std::string line;
    if (!Stat::read_at(AT_FDCWD, (_proc_pid_path() + "/stat").c_str(), line)) _ended_die();
    check_same();
    const auto close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) _ended_die();
    return std::string(1, line[close + 2]);
}

double PID::elapsed_time() const {
    // Start times count clock ticks from boot, as CLOCK_BOOTTIME does.
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    const double hz = static_cast<double>(::sysconf(_SC_CLK_TCK));
    const double started = static_cast<double>(ctime_.value_or(0)) / (hz > 0 ? hz : 100);
    const double elapsed = static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9 - started;
    return elapsed > 0 ? elapsed : 0;
}

bool PID::started_after(double when, double slack) const {
    const double started = static_cast<double>(detail::wall_seconds()) - elapsed_time();
    return started > when + slack;
}

}  // namespace Velmor::Proc

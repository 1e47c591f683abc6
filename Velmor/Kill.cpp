#include "Velmor/Kill.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <optional>

#include <fmt/format.h>

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Exception.hpp"
#include "Velmor/ProcessInfo.hpp"
#include "Velmor/Proc/Pin.hpp"
#include "Velmor/detail/Text.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/SafeRun/Simple.hpp"
#include "Velmor/Signal/Numbers.hpp"
#include "Velmor/TimeHiRes.hpp"
#include "Velmor/detail/Warn.hpp"
#include "Velmor/detail/Number.hpp"

namespace Velmor::Kill {

namespace {

constexpr std::string_view SEPARATOR = ", ";
// Poll steps, in microseconds, so that the boundaries compare exactly.
constexpr std::int64_t STEP_FIRST = 2500, STEP_SECOND = 10000, STEP_THIRD = 50000, STEP_FORCED = 100000;
constexpr std::int64_t STEP_UP_AT = 10000, STEP_UP_AGAIN_AT = 500000;
// killall refuses these names: nothing to look for, and the first process.
constexpr std::string_view KILLALL_NOTHING = "";
constexpr std::string_view KILLALL_REFUSED = "init";
constexpr std::string_view KILLALL_SIGNAL_STRIP = "-";

void say(bool verbose, std::string_view text) {
    if (!verbose) return;
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

std::string join_pids(const std::vector<pid_t>& pids, std::string_view sep) {
    return detail::join_mapped(pids, sep, [](pid_t p) { return std::to_string(p); });
}

std::string describe(const PsParser::NameArg& name) {
    if (const auto* one = std::get_if<std::string>(&name)) return *one;
    if (const auto* list = std::get_if<std::vector<std::string>>(&name)) return detail::join(*list, SEPARATOR);
    return std::get<std::reference_wrapper<const Regex>>(name).get().pattern();
}

void warn_failure(int sig, pid_t pid, int error) {
    detail::warn(fmt::format("The system failed to send the signal {} to the process with ID {}: {}", sig, pid,
                     errno_text(error)));
}

/// One process picked for the escalation, pinned so that no signal can
/// reach another process that reuses its PID later.
struct Target {
    Proc::Pin pin;
    bool gone;

    explicit Target(Proc::Pin p) : pin(std::move(p)), gone(pin.gone()) {}
    pid_t pid() const { return pin.pid(); }
};

struct Round {
    int reached = 0;
    bool all_gone = true;  // every target answered "no such process"
};

/// Sends sig to each target still there; a target that has ended is
/// marked gone and never signalled again.
Round signal_targets(int sig, std::vector<Target>& targets) {
    Round r;
    for (auto& t : targets) {
        if (t.gone) continue;
        const int error = t.pin.send(sig);
        if (error == 0) {
            ++r.reached;
            r.all_gone = false;
        } else if (error == ESRCH) {
            t.gone = true;
        } else {
            r.all_gone = false;
            warn_failure(sig, t.pid(), error);
        }
    }
    return r;
}

void reap_targets(const std::vector<Target>& targets) {
    ErrnoGuard keep;
    for (const auto& t : targets)
        if (!t.gone) t.pin.reap();
}

std::int64_t first_step(std::int64_t waited) {
    if (waited > STEP_UP_AGAIN_AT) return STEP_THIRD;
    if (waited > STEP_UP_AT) return STEP_SECOND;
    return STEP_FIRST;
}

/// PIDs that may be signalled at all: from 2 on, each once, not immune.
std::vector<pid_t> signallable(const std::vector<pid_t>& pids, const Immune& immune) {
    std::vector<pid_t> out;
    for (const pid_t p : pids) {
        if (p < 2 || immune.count(p) || std::find(out.begin(), out.end(), p) != out.end()) continue;
        out.push_back(p);
    }
    return out;
}

/// The pins of processes that may be signalled, as signallable() says.
std::vector<Target> signallable(std::vector<Proc::Pin> pins, const Immune& immune) {
    std::vector<Target> out;
    for (auto& pin : pins) {
        const pid_t p = pin.pid();
        if (p < 2 || immune.count(p) ||
            std::find_if(out.begin(), out.end(), [p](const Target& t) { return t.pid() == p; }) != out.end())
            continue;
        out.emplace_back(std::move(pin));
    }
    return out;
}

/// The escalation over pinned processes: the first signal, the polls, the
/// second signal, the polls again.
int escalate(std::vector<Target>& targets, bool verbose, double wait, const std::string& desc) {
    ErrnoGuard keep;
    const double seconds = wait > 0 ? wait : DEFAULT_WAIT;
    const auto limit = static_cast<std::int64_t>(seconds * 1e6);

    say(verbose, fmt::format("Waiting for “{}” to stop ...", desc));
    Round r = signal_targets(FIRST_SIGNAL, targets);
    if (r.reached == 0) {
        // Every process found has already gone: that is what was wanted.
        const bool done = !targets.empty() && r.all_gone;
        say(verbose, done ? " stopped.\n" : " no process could be signalled.\n");
        return done ? 1 : 0;
    }
    std::int64_t waited = 0;
    while (r.reached != 0 && waited <= limit) {
        say(verbose, ".");
        r = signal_targets(0, targets);
        if (r.reached == 0) {
            say(verbose, r.all_gone ? " stopped.\n" : " cannot be probed.\n");
            return r.all_gone ? 1 : 0;
        }
        const std::int64_t step = first_step(waited);
        TimeHiRes::sleep(static_cast<double>(step) / 1e6);
        waited += step;
        reap_targets(targets);
    }

    say(verbose, fmt::format("\nForcing “{}” to stop ...", desc));
    r = signal_targets(SECOND_SIGNAL, targets);
    if (r.reached == 0) {
        say(verbose, r.all_gone ? " stopped.\n" : " no process could be signalled.\n");
        return r.all_gone ? 1 : 0;
    }
    while (r.reached != 0 && waited <= 2 * limit) {
        say(verbose, ".");
        r = signal_targets(0, targets);
        if (r.reached == 0) {
            say(verbose, r.all_gone ? " stopped.\n" : " cannot be probed.\n");
            return r.all_gone ? 1 : 0;
        }
        TimeHiRes::sleep(static_cast<double>(STEP_FORCED) / 1e6);
        waited += STEP_FORCED;
        reap_targets(targets);
    }
    say(verbose, " some processes did not stop.\n");
    return 0;
}

}  // namespace

Immune _generate_immune_pids_hr_from_ar(const std::vector<pid_t>& pids) {
    Immune immune(pids.begin(), pids.end());
    for (const pid_t p : ProcessInfo::get_pid_lineage()) immune.insert(p);
    immune.insert(::getpid());
    return immune;
}

int _kill_group(int sig, const std::vector<pid_t>& pids) {
    ErrnoGuard keep;
    int count = 0;
    for (const pid_t pid : pids) {
        if (pid < 2) continue;  // 0, -1 and below address groups or every process
        if (::kill(pid, sig) == 0) {
            ++count;
        } else if (errno != _ESRCH) {
            warn_failure(sig, pid, errno);
        }
    }
    return count;
}

int _safekill_multipid(const std::vector<pid_t>& pids, bool verbose, double wait, const Immune& /*immune*/,
                       const std::string& description) {
    // Pin every process before the first signal: from here on, a PID that
    // is reused by another process is never signalled.
    std::vector<Target> targets;
    targets.reserve(pids.size());
    for (const pid_t p : pids)
        if (p >= 2) targets.emplace_back(Proc::Pin(p, PsParser::PROC_PATH));
    return escalate(targets, verbose, wait, description.empty() ? join_pids(pids, SEPARATOR) : description);
}

int safekill(const PsParser::NameArg& name, bool verbose, double wait, const std::vector<pid_t>& immune_list,
             const PsParser::Owners& owners) {
    const std::string desc = describe(name);
    const Immune immune = _generate_immune_pids_hr_from_ar(immune_list);
    auto targets = signallable(PsParser::get_pinned_by_name(name, owners), immune);
    if (targets.empty()) {
        say(verbose, fmt::format("No “{}” processes are running.\n", desc));
        return 0;
    }
    return escalate(targets, verbose, wait, desc);
}

int safekill_multipid(const std::vector<pid_t>& pids, bool verbose, double wait) {
    const Immune immune = _generate_immune_pids_hr_from_ar();
    const auto wanted = signallable(pids, immune);
    if (wanted.empty()) return 0;
    return _safekill_multipid(wanted, verbose, wait, immune, "");
}

KillallResult killall(std::string signal, const PsParser::NameArg& name, bool /*verbose*/,
                      const std::vector<pid_t>& immune_list, const PsParser::Owners& owners) {
    signal.erase(std::remove_if(signal.begin(), signal.end(),
                                [](char c) { return KILLALL_SIGNAL_STRIP.find(c) != std::string_view::npos; }),
                 signal.end());
    (void)_verify_proc_mounted();

    std::optional<std::int64_t> number;
    if (!signal.empty() && !detail::is_decimal_digits(signal)) {
        const auto& table = Signal::Numbers::SIGNAL_NUMBER;
        if (const auto it = table.find(signal); it != table.end()) number = it->second;
    } else {
        number = detail::parse_integer(signal, 0, 64);
    }
    const auto* plain = std::get_if<std::string>(&name);
    if (!number) return {0, 0, fmt::format("“{}” is not a known signal.", signal)};
    if (plain && *plain == KILLALL_NOTHING) return {0, 0, "No process name was given."};
    if (plain && *plain == KILLALL_REFUSED) throw PlainError("Refusing to signal every “init” process.");

    const Immune immune = _generate_immune_pids_hr_from_ar(immune_list);
    const auto targets = signallable(PsParser::get_pinned_by_name(name, owners), immune);
    std::vector<pid_t> sent;
    for (const auto& t : targets) {
        const int error = t.pin.send(static_cast<int>(*number));
        if (error == 0)
            sent.push_back(t.pid());
        else
            warn_failure(static_cast<int>(*number), t.pid(), error);
    }
    const int n = static_cast<int>(sent.size());
    const std::string which = sent.empty() ? "no PIDs" : "PIDs " + join_pids(sent, " ");
    return {1, n,
            fmt::format("Sent the signal {} to {} {} ({}) running “{}”.", *number, n,
                        n == 1 ? "process" : "processes", which, describe(name))};
}

std::pair<int, std::string> _verify_proc_mounted() {
    const auto mounted = [] { return ::access(PROC_MARKER.c_str(), F_OK) == 0; };
    if (mounted()) return {1, "The process file system is mounted."};
    if (::geteuid() != 0) return {0, "The process file system is not mounted."};
    std::fputs("The process file system is not mounted.\n", stdout);
    std::fputs("Mounting it ...\n", stdout);
    std::fflush(stdout);
    (void)SafeRun::Simple::saferun(MOUNT_PROC_COMMAND);
    std::fputs("Done.\n", stdout);
    std::fflush(stdout);
    if (!mounted()) return {0, "The process file system could not be mounted."};
    return {1, "The process file system is mounted."};
}

}  // namespace Velmor::Kill

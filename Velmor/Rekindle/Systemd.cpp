/*
 * Asks the systemd control program about one service and turns its text into property maps, PIDs,
 * states and exit details. A service name first becomes a unit name, then a query runs under a
 * fixed locale and time zone, and a parser reads the output: "show" output as a property map,
 * "status" output line by line. A failed query reaches the parsers as no text, so they give empty
 * results. Stopping and restarting read the map, act, and read it again, because a map describes
 * only the moment of its query.
 */
#include "Velmor/Rekindle/Systemd.hpp"

#include <cstdlib>
#include <exception>

#include "Velmor/OS.hpp"
#include "Velmor/Regex.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/SafeRun/Errors.hpp"
#include "Velmor/SafeRun/Object.hpp"
#include "Velmor/Unix/PID/Tiny.hpp"
#include "Velmor/detail/Number.hpp"

namespace Velmor::Rekindle::Systemd {

namespace {

constexpr const char* NOT_SYSTEMD = "This system does not run systemd.";

// Separates a host without systemd, which is an exception, from a query that failed, which the
// callers see as an empty answer.
void require_systemd() {
    if (!OS::is_systemd()) throw PlainError(NOT_SYSTEMD);
}

bool ends_with(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Keeps an unset variable (none) apart from an empty one, and copies the text because a later
// setenv may invalidate the pointer getenv returned.
std::optional<std::string> get_env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}

void put_env(const char* name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

// The status verb exits 3 for a unit that is not running (stopping,
// stopped, failed): its text is an answer all the same.
constexpr int STATUS_NOT_RUNNING = 3;

// The control program's standard output when it ran and exited 0 (or with
// the one other code `also_ok`); none for every failure: not started, bus
// down, no systemd, no such unit, killed by a signal.
std::optional<std::string> query_text(const std::vector<std::string>& cmd, int also_ok = 0) {
    QueryEnvironment env;
    auto text = SafeRun::Errors::saferunnoerror(cmd);
    const int status = detail::child_status();
    // This is a wait status, with the exit code in the second byte: also_ok = 3 is compared as
    // 768. A program killed by a signal has low bits set and matches neither value. With the
    // default of 0 both comparisons are the same.
    if (!text || !(status == 0 || status == (also_ok << 8))) return std::nullopt;
    return text;
}

// The pointer refers into the map, so it is valid only while that map lives; null means the
// property is missing, which differs from present but empty.
const std::string* prop(const PropertyMap& map, std::string_view name) {
    auto it = map.find(name);
    return it == map.end() ? nullptr : &it->second;
}

bool prop_is(const PropertyMap& map, std::string_view name, std::string_view word) {
    const std::string* v = prop(map, name);
    return v && *v == word;
}

std::vector<std::string> status_lines(std::string_view unit) {
    // No journal lines: they cost a journal read, and the parsers stop
    // before them anyway.
    const auto text = query_text(command({"status", "--lines=0"}, {unit}), STATUS_NOT_RUNNING);
    // No text becomes no lines, from which each status parser returns its empty result.
    return text ? SafeRun::Errors::split_lines(text) : std::vector<std::string>{};
}

std::optional<pid_t> first_number_pid(std::string_view line) {
    auto m = Regex::cached(R"((\d+))").match(line);
    if (!m) return std::nullopt;
    return detail::parse_pid(m->str(1));
}

}  // namespace

// With a map entry exim -> exim4, "exim.service" is cut to "exim", mapped to "exim4" and returned
// as "exim4.service"; plain "exim" ends the same way. A name the map lacks only gets the suffix.
std::string unit_name(std::string_view service) {
    // The size must be strictly greater, so ".service" alone counts as a bare name and is not cut
    // down to nothing.
    auto suffixed = [](std::string_view n) { return n.size() > UNIT_SUFFIX.size() && ends_with(n, UNIT_SUFFIX); };
    // The bare name is what the map knows, with or without the suffix.
    std::string name(suffixed(service) ? service.substr(0, service.size() - UNIT_SUFFIX.size()) : service);
    try {
        const auto map = OS::systemd_service_name_map();
        if (auto it = map.find(name); it != map.end()) name = it->second;
    } catch (const std::exception&) {
        // An undetectable system keeps the names as they are.
    }
    // Tested again on the mapped name, since a map value may already carry the suffix.
    if (!suffixed(name)) name += UNIT_SUFFIX;
    return name;
}

std::vector<std::string> command(std::initializer_list<std::string_view> args,
                                 std::initializer_list<std::string_view> names) {
    std::vector<std::string> cmd{SYSTEMCTL};
    for (auto a : args) cmd.emplace_back(a);
    cmd.emplace_back("--");
    for (auto n : names) cmd.emplace_back(n);
    return cmd;
}

// The initializers save the old values before the body overwrites them. The change applies to the
// whole process, so the object has to live until the control program has run.
QueryEnvironment::QueryEnvironment() : lang_(get_env("LANG")), tz_(get_env("TZ")) {
    ::setenv("LANG", QUERY_LANG, 1);
    ::setenv("TZ", QUERY_TZ, 1);
}

QueryEnvironment::~QueryEnvironment() {
    put_env("LANG", lang_);
    put_env("TZ", tz_);
}

// Consumes the text one line at a time. "A=b=c" gives A the value "b=c", a line without '=' gives
// its name an empty value, and a repeated name keeps the last value.
PropertyMap parse_properties(std::string_view text) {
    PropertyMap map;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // The last line may lack a newline; then everything left is removed, which ends the loop.
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        const auto eq = line.find('=');
        const std::string_view name = line.substr(0, eq);
        if (name.empty() || name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_") !=
                                std::string_view::npos) {
            continue;
        }
        map[std::string(name)] = eq == std::string_view::npos ? std::string() : std::string(line.substr(eq + 1));
    }
    return map;
}

// The argument vector is built by hand because command() takes initializer lists, whose length is
// fixed where they are written, while this one follows PROPERTIES.
PropertyMap get_service_info_via_systemd(std::string_view service) {
    std::vector<std::string> cmd{SYSTEMCTL, "show"};
    for (auto p : PROPERTIES) {
        cmd.emplace_back("--property");
        cmd.emplace_back(p);
    }
    cmd.emplace_back("--");
    cmd.push_back(unit_name(service));
    const auto text = query_text(cmd);
    return text ? parse_properties(*text) : PropertyMap{};
}

std::optional<PropertyMap> has_service_via_systemd(std::string_view service) {
    // An empty name has to be refused here: unit_name() would still append the suffix and the
    // query would ask about ".service".
    if (service.empty() || !OS::is_systemd()) return std::nullopt;
    PropertyMap props = get_service_info_via_systemd(service);
    const std::string* load = prop(props, "LoadState");
    // Only a missing, empty or "not-found" state rules a unit out; others, such as "masked", still
    // count as a unit.
    if (!load || load->empty() || *load == LOAD_NOT_FOUND) return std::nullopt;
    // A unit that reports no file path skips the directory test and is accepted.
    if (const std::string* path = prop(props, "FragmentPath"); path && !path->empty()) {
        bool known = false;
        // rfind with position 0 is a prefix test. The trailing slash of each directory matters:
        // without it, a sibling directory whose name merely starts the same would match.
        for (const auto& dir : UNIT_DIRS) known = known || path->rfind(dir, 0) == 0;
        if (!known) return std::nullopt;
    }
    return props;
}

// Reads in two phases: lines up to "CGroup:" are only checked for a state that rules PIDs out, and
// the lines after it are the process list. "CGroup: /system.slice/exim4.service" followed by
// "└─1234 /usr/sbin/exim4 -bd" gives {1234}.
std::vector<pid_t> parse_cgroup_pids(const std::vector<std::string>& lines) {
    std::vector<pid_t> pids;
    bool group = false;
    const Regex& blank = Regex::cached(R"(^\s*$)");
    const Regex& cgroup = Regex::cached(R"(^\s*CGroup:)");
    const Regex& loaded = Regex::cached(R"(^Loaded: (\w+))");
    const Regex& active = Regex::cached(R"(^Active: (\w+))");
    const Regex& member = Regex::cached(R"(([0-9]+)\s+)");
    for (const auto& line : lines) {
        if (blank.matches(line)) break;
        if (!group) {
            if (cgroup.matches(line)) {
                group = true;
            } else if (auto m = loaded.match(line); m && m->str(1) != LOADED) {
                return {};
            } else if (auto a = active.match(line); a && a->str(1) != ACTIVE) {
                return {};
            }
            // Also reached for the "CGroup:" line itself, so digits in the group's path are not
            // taken for a PID.
            continue;
        }
        auto m = member.match(line);
        // The first line without a number followed by white space ends the list, whereas a number
        // that parse_pid refuses is just left out.
        if (!m) break;
        if (auto pid = detail::parse_pid(m->str(1))) pids.push_back(*pid);
    }
    return pids;
}

// Unlike parse_cgroup_pids, this skips labelled lines and lines without digits inside the tree
// instead of stopping there. The first remaining line decides: if its number is no valid PID the
// answer is none, and later lines are not tried.
std::optional<pid_t> parse_first_tree_pid(const std::vector<std::string>& lines) {
    const Regex& cgroup = Regex::cached(R"(^\s*CGroup:)");
    const Regex& labelled = Regex::cached(R"(^[\w\s]+:)");
    bool tree = false;
    for (const auto& line : lines) {
        if (!tree) {
            tree = cgroup.matches(line);
            continue;
        }
        if (labelled.matches(line) || line.find_first_of("0123456789") == std::string::npos) continue;
        return first_number_pid(line);
    }
    return std::nullopt;
}

// "Main PID: 812 (code=killed, signal=TERM)" gives exit_code "killed" and exit_signal "TERM". For
// a running process, "Main PID: 812 (exim4)", both stay empty.
CodeAndSignal parse_code_and_signal(const std::vector<std::string>& lines) {
    CodeAndSignal r;
    const Regex& blank = Regex::cached(R"(^\s*$)");
    const Regex& active = Regex::cached(R"(^[ \t]*Active:[ \t]*(\S+))");
    // The captured part stops before the closing parenthesis, so the values cut from it do not end
    // in one.
    const Regex& main_pid = Regex::cached(R"(^[ \t]*Main PID:[ \t]*[0-9]+[ \t]*([^\)]+))");
    const Regex& code = Regex::cached(R"(code=([^, ]+))");
    const Regex& signal = Regex::cached(R"(signal=([^, ]+))");
    for (const auto& line : lines) {
        // The unit's header ends at the first blank line; text after it must not overwrite the
        // fields.
        if (blank.matches(line)) break;
        if (auto m = active.match(line)) {
            r.active_state = m->str(1);
        } else if (auto p = main_pid.match(line)) {
            const std::string rest = p->str(1);
            auto c = code.match(rest);
            auto s = signal.match(rest);
            r.exit_code = c ? c->str(1) : std::string();
            r.exit_signal = s ? s->str(1) : std::string();
        }
    }
    return r;
}

// Tries the sources in order and returns at the first hit: a query for MainPID alone, MainPID in
// the map, the control-group tree, then the PID file. The first query runs even when a map is
// given.
std::optional<pid_t> get_pid_via_systemd(std::string_view service, const PropertyMap* given) {
    require_systemd();
    const std::string unit = unit_name(service);
    if (auto text = query_text(command({"show", "--property", "MainPID"}, {unit}))) {
        if (auto m = Regex::cached(R"(^MainPID=(\d+)\n?\z)").match(*text)) {
            if (auto pid = detail::parse_pid(m->str(1))) return pid;
        }
    }
    // Declared outside the branch because `given` may point at it for the rest of the function.
    PropertyMap fresh;
    if (!given) {
        fresh = get_service_info_via_systemd(service);
        given = &fresh;
    }
    const PropertyMap& props = *given;
    if (prop_is(props, "LoadState", LOADED) && prop_is(props, "ActiveState", ACTIVE)) {
        if (const std::string* main = prop(props, "MainPID"); main && !main->empty() && *main != "0") {
            if (auto pid = detail::parse_pid(*main)) return pid;
        }
        if (prop_is(props, "SubState", RUNNING)) {
            if (auto pid = parse_first_tree_pid(status_lines(unit))) return pid;
        }
    }
    // Not tied to the unit being active: the PID file is consulted whenever the map names one and
    // nothing above gave a PID.
    if (const std::string* pidfile = prop(props, "PIDFile"); pidfile && !pidfile->empty()) {
        return Unix::PID::Tiny().is_pidfile_running(*pidfile);
    }
    return std::nullopt;
}

std::vector<pid_t> get_pids_via_systemd(std::string_view service) {
    return parse_cgroup_pids(status_lines(unit_name(service)));
}

CodeAndSignal get_code_and_signal_via_systemd(std::string_view service) {
    return parse_code_and_signal(status_lines(unit_name(service)));
}

std::optional<std::string> get_status_via_systemd(std::string_view service) {
    require_systemd();
    const PropertyMap props = get_service_info_via_systemd(service);
    // A failed query leaves the map empty, so it ends here as none, just like a unit that is not
    // loaded.
    if (!prop_is(props, "LoadState", LOADED)) return std::nullopt;
    const std::string* state = prop(props, "ActiveState");
    return state ? std::optional<std::string>(*state) : std::nullopt;
}

// `args` leaves out the program, and unlike command() nothing adds "--" here, so callers put it
// before the unit name themselves. The result is a raw wait status: exit code 5 comes back as
// 1280.
int _run_systemctl(const std::vector<std::string>& args) {
    QueryEnvironment env;
    SafeRun::Object run({.program = SYSTEMCTL, .args = args, .keep_env = true});
    if (run.exec_failed()) return -1;
    return run.CHILD_ERROR().value_or(-1);
}

std::optional<std::string> stop_via_systemd(std::string_view service) {
    require_systemd();
    if (!prop_is(get_service_info_via_systemd(service), "LoadState", LOADED)) return std::nullopt;
    (void)_run_systemctl({"stop", "--", unit_name(service)});
    // The exit status of the stop is dropped; this new query tells the outcome, since the map read
    // before the stop still describes the old state.
    const PropertyMap after = get_service_info_via_systemd(service);
    const std::string* state = prop(after, "ActiveState");
    return state ? std::optional<std::string>(*state) : std::nullopt;
}

std::pair<std::optional<std::string>, std::optional<std::string>> restart_via_systemd(std::string_view service) {
    require_systemd();
    if (!prop_is(get_service_info_via_systemd(service), "LoadState", LOADED)) return {};
    const int status = _run_systemctl({"restart", "--", unit_name(service)});
    const PropertyMap after = get_service_info_via_systemd(service);
    const std::string* state = prop(after, "ActiveState");
    std::optional<std::string> active = state ? std::optional<std::string>(*state) : std::nullopt;
    // Exit code 1 arrives as 256, and 256 >> 8 is 1, so the PID is withheld while the state is
    // still reported. The -1 for a failed start is tested by name.
    if (status == -1 || (status >> 8) != 0) return {active, std::nullopt};
    const std::string* main = prop(after, "MainPID");
    return {active, main ? std::optional<std::string>(*main) : std::nullopt};
}

}  // namespace Velmor::Rekindle::Systemd

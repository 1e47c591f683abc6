// Velmor::Rekindle::Systemd: questions about one systemd unit, answered by
// the systemd control program.
//
// Every run of the control program (here and in the systemd back-end) gets
// LANG and TZ set to fixed values for that run only, and "--" before the
// unit name, so that a name can never be read as an option.  Every unit
// name comes from unit_name(): the operating system's name map (exim ->
// exim4), then the ".service" suffix, added exactly once.
//
// A query that fails (systemd not running, the bus down, the control
// program missing or exiting non-zero) answers as if there were no unit:
// an empty property map, which has_service_via_systemd never counts as a
// unit, an empty PID list, empty fields.
#pragma once

#include <sys/types.h>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Velmor::Rekindle::Systemd {

/// Unit property map: systemd property name -> value text.
using PropertyMap = std::map<std::string, std::string, std::less<>>;

/// The systemd control program (the back-end's gl_systemctl_binary).
inline std::string SYSTEMCTL = "/bin/systemctl";
/// The service-unit suffix.
inline constexpr std::string_view UNIT_SUFFIX = ".service";
/// The environment of every control-program run.
inline constexpr const char* QUERY_LANG = "C";
inline constexpr const char* QUERY_TZ = "UTC";
/// The properties of a property map.
inline constexpr std::array<std::string_view, 11> PROPERTIES = {
    "Type",   "ActiveState", "LoadState", "FragmentPath",   "MainPID",       "SubState",
    "PIDFile", "Result",     "ExecMainCode", "ExecMainStatus", "UnitFileState",
};
/// A unit whose file lies below none of these is not one of the system's
/// services (a unit of the administrator's home, a transient scope ...).
inline std::vector<std::string> UNIT_DIRS = {"/etc/systemd/system/", "/lib/systemd/system/",
                                             "/usr/lib/systemd/system/", "/run/systemd/"};

/// The words systemd answers with.
inline constexpr std::string_view LOAD_NOT_FOUND = "not-found";
inline constexpr std::string_view LOADED = "loaded";
inline constexpr std::string_view ACTIVE = "active";
inline constexpr std::string_view RUNNING = "running";

/// The one naming rule: the OS name map applied to the bare name, then the
/// suffix unless the name already ends with it ("exim" and "exim.service"
/// name the same unit).  Never throws for the map: a failed fact leaves
/// the name as it is.
std::string unit_name(std::string_view service);

/// The control program's argument vector ("systemctl", args..., "--",
/// names...): what every run here and in the back-end hands to the runner.
std::vector<std::string> command(std::initializer_list<std::string_view> args,
                                 std::initializer_list<std::string_view> names);

/// Sets LANG and TZ to the query values for its lifetime, then puts back
/// what was there (also an unset variable).
class QueryEnvironment {
  public:
    QueryEnvironment();
    ~QueryEnvironment();
    QueryEnvironment(const QueryEnvironment&) = delete;
    QueryEnvironment& operator=(const QueryEnvironment&) = delete;

  private:
    std::optional<std::string> lang_, tz_;
};

/// The unit's property map; empty when the query failed.
PropertyMap get_service_info_via_systemd(std::string_view service);

/// The property map when the service has a unit under UNIT_DIRS on a
/// systemd host; none otherwise (no systemd, an empty name, a failed query,
/// a map without LoadState, a unit systemd does not know).
std::optional<PropertyMap> has_service_via_systemd(std::string_view service);

/// The main PID, or none.  Throws PlainError when systemd does not run.
/// Pass a fresh map to save a run, never one taken before the unit changed.
std::optional<pid_t> get_pid_via_systemd(std::string_view service, const PropertyMap* props = nullptr);

/// The PIDs of the unit's control group, in the order listed.
std::vector<pid_t> get_pids_via_systemd(std::string_view service);

/// How the unit's main process ended, each field empty when unknown.
struct CodeAndSignal {
    std::string active_state;
    std::string exit_code;
    std::string exit_signal;
};
CodeAndSignal get_code_and_signal_via_systemd(std::string_view service);

/// The unit's ActiveState when it is loaded; else none.  Throws when
/// systemd does not run.
std::optional<std::string> get_status_via_systemd(std::string_view service);

/// Stops the unit; its ActiveState afterwards, none when it is not loaded.
/// Throws when systemd does not run.
std::optional<std::string> stop_via_systemd(std::string_view service);

/// Restarts the unit: (ActiveState, MainPID) afterwards; the PID none when
/// the control program failed; both none when the unit is not loaded.
/// Throws when systemd does not run.
std::pair<std::optional<std::string>, std::optional<std::string>> restart_via_systemd(std::string_view service);

/// The wait status of the control program run with these arguments (the
/// query environment set); -1 when it could not be started.
int _run_systemctl(const std::vector<std::string>& args);

// ---- the parsers, on the control program's output ---------------------------

/// "Name=value" lines, split at the first '='; names outside [A-Za-z0-9_]
/// are dropped.
PropertyMap parse_properties(std::string_view text);
/// The control-group PIDs of a status text (see get_pids_via_systemd).
std::vector<pid_t> parse_cgroup_pids(const std::vector<std::string>& lines);
/// The first PID of the control-group tree of a status text (the title
/// line above it names the unit and its description, whose digits are no
/// PID).
std::optional<pid_t> parse_first_tree_pid(const std::vector<std::string>& lines);
CodeAndSignal parse_code_and_signal(const std::vector<std::string>& lines);

}  // namespace Velmor::Rekindle::Systemd

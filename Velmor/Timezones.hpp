// Velmor::Timezones: the system's time zones.
//
// The list of valid zone names comes from the zone table (else a walk of the
// compiled zone files) and is kept for the process and, written by root, in
// a disk cache valid for 42 days.  The current zone is the target of the
// local-time link, else the zone file with the same SHA-512 digest.
// Setting the zone goes through the time-date control program or the clock
// settings file; both files are replaced whole, never rewritten in place.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Velmor/Config/Install.hpp"

namespace Velmor::Timezones {

/// Age (seconds) up to which the disk cache is trusted.
inline constexpr long CACHE_TTL = 3628800;
/// The zone every list holds.
inline constexpr std::string_view REQUIRED_ZONE = "UTC";
/// The zone assumed when nothing identifies the current one.
inline constexpr std::string_view DEFAULT_ZONE = "UTC";

inline std::string timezones_cachefile = std::string(Velmor::Config::Install::VAR_DIR) + "/timezones.cache";
inline std::string zonetabfile = "/usr/share/zoneinfo/zone.tab";
inline std::string timezonedir = "/usr/share/zoneinfo";
inline std::string etc_localtime = "/etc/localtime";
/// The clock settings file of the clock-file method.
inline std::string clock_file = "/etc/sysconfig/clock";
/// The time-date control program of the other method.
inline std::string timedatectl = "/usr/bin/timedatectl";
/// The zone list once built.
inline std::optional<std::vector<std::string>> timezones_cache;

/// Method names answered by Velmor::OS::setup_tz_method.
inline constexpr std::string_view METHOD_TIMEDATECTL = "timedatectl";
inline constexpr std::string_view METHOD_SYSCONFIG = "sysconfig";

/// The zone names (see the top comment).  Never throws for a missing or
/// unreadable table or cache: it warns and falls back.
const std::vector<std::string>& gettimezones();

/// Appends the names of the zone table; false (warned) when it cannot be
/// opened.
bool get_timezones_from_zonetab(std::vector<std::string>& list);

/// True when `name` is a known zone.
bool is_valid(std::string_view name);

struct CurrentTimezoneOptions {
    std::optional<bool> noposix;
};
/// The system's zone name; with noposix a leading "posix/" is removed.
std::string get_current_timezone(const CurrentTimezoneOptions& opts = {});

/// The TZ value for daemons: get_current_timezone with noposix.
std::string calculate_TZ_env();

/// Sets the system's zone; nothing for an invalid name.  Throws (log_die)
/// for a set-up method other than the two known ones.
void set(std::string_view name);
/// Runs the time-date control program with the zone; output not examined.
void _setup_clock_using_timedatectl(std::string_view name);
/// Replaces the clock settings file (its ZONE= line) and the local-time
/// link.  Warns and changes nothing when the file cannot be read or written.
void _setup_clock_using_sysconfig(std::string_view name);

void set_zonetabfile(std::string path);
/// Forgets the zone list and deletes the disk cache.
void clear_caches();
int _running_as_root();
/// Hexadecimal SHA-512 of the file; empty when it cannot be read.
std::string _hash_file(const std::string& path);

}  // namespace Velmor::Timezones

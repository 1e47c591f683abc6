// Velmor::Time::Local: local date-time stamps with the server's offset from
// UTC, for the audit line and every log line.
//
// Per process this module keeps the last stamp made, the current offset
// text and seconds, and the identity of the system's local-time file (its
// link target, else its modification time).  When that file changes, the
// caches are dropped and the C library re-reads the zone (tzset).
//
// `zone` overrides the system's zone: with a zone name (or an absolute
// path to a compiled zone file) the local fields come from that zone's file
// under ZONEINFO_DIR instead of the machine's setting.  Set it with
// Velmor::Local for the length of a call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Velmor::Time::Local {

/// The system's local-time file.
inline std::string ETC_LOCALTIME = "/etc/localtime";
/// Compiled zone files, for `zone`.
inline std::string ZONEINFO_DIR = "/usr/share/zoneinfo";
/// Empty: the system's zone.  Otherwise the zone whose rules apply.
inline std::string zone;

/// The delimiter between the date and the time of a stamp.
inline constexpr std::string_view DEFAULT_DELIMITER = " ";

/// "YYYY-MM-DD<delimiter>HH:MM:SS <offset>" for `time` (default now).
/// The same time and delimiter as the last call give the cached stamp.
/// Throws PlainError for a `zone` that names no readable zone file.
std::string localtime2timestamp(std::optional<std::int64_t> time = {},
                                std::optional<std::string_view> delimiter = {});

/// The offset from UTC as "[-]HHMM" (a minus sign west of UTC, no sign
/// east) for `time`, uncached; without a time the current offset, cached
/// until the local-time file or `zone` changes.
std::string get_server_offset_as_offset_string(std::optional<std::int64_t> time = {});

/// The current offset in seconds, negative west of UTC; 0 when the offset
/// text does not parse.  Cached.
std::int64_t get_server_offset_in_seconds();

/// Forgets the offset seconds and text, both stamp caches and the
/// local-time file identity.
void _clear_caches();

}  // namespace Velmor::Time::Local

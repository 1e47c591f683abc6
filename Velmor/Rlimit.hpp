// Velmor::Rlimit: the panel's memory policy on this process's limits (and
// so on every child it starts): the main configuration's "maxmem" (MiB, 0
// for none) and "coredump" keys, never below Velmor::Maxmem::minimum().
// Failures to set a limit are gathered, warned once through the panel
// logger, and reported as 0; nothing here throws for them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Velmor::Rlimit {

using Limits = std::map<std::string, std::pair<std::uint64_t, std::uint64_t>>;

/// The memory resources set_rlimit sets by default, and the ones
/// set_min_rlimit and get_current_rlimits look at.
inline const std::vector<std::string> MEMORY_RESOURCES = {"AS", "DATA"};
inline const std::vector<std::string> MIN_RESOURCES = {"AS", "DATA"};
inline const std::vector<std::string> CURRENT_RESOURCES = {"AS", "DATA", "CORE"};
/// The kernel's upper bound of the open-files limit.
inline std::string NR_OPEN_PATH = "/proc/sys/fs/nr_open";

/// Sets soft and hard of each resource (default MEMORY_RESOURCES) to limit
/// (default: the configured one), and the core-file limit to the same (or
/// 0 without "coredump").  1, or 0 after a warning.
int set_rlimit(std::optional<std::uint64_t> limit = std::nullopt,
               const std::optional<std::vector<std::string>>& names = std::nullopt);
int set_rlimit_to_infinity();
/// Raises MIN_RESOURCES to at least `minimum` bytes; a hard limit above it
/// is kept.  1, or 0 after a warning.
int set_min_rlimit(std::uint64_t minimum);
/// Resource name → (soft, hard) of CURRENT_RESOURCES; read failures throw.
Limits get_current_rlimits();
/// Sets each resource to its saved (soft, hard).  1, or 0 after a warning.
int restore_rlimits(const Limits& limits);
/// Open files up to the kernel's maximum (NR_OPEN_PATH, else 1048576).
int set_open_files_to_maximum();

/// (limit in bytes, core dumps enabled).
std::pair<std::uint64_t, bool> _get_server_setting_or_default();
/// MiB to bytes, saturating at the kernel's "no limit".
std::uint64_t _mebibytes_to_bytes(std::uint64_t mib);

}  // namespace Velmor::Rlimit

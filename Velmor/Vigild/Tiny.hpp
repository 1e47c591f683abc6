// Velmor::Vigild::Tiny: tells the service monitor to leave a service alone
// for a while, through one small file per service that the monitor reads.
//
// The file <service_suspend_dir>/<service> holds the epoch second until
// which the monitor leaves the service alone (decimal, no line end, mode
// 0600).  It is replaced whole, through a temporary file whose name begins
// with ".", which every reader skips: a reader sees the old second or the
// new one, never a file being written.  No lock is taken.  The directory is
// used only when it is private (Velmor/detail/PrivateDir.hpp), and a file in
// place is replaced only when it is a plain file of our own with one link.
#pragma once

#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "Velmor/Config/Install.hpp"

namespace Velmor::Vigild::Tiny {

/// Directory of the per-service suspension files (made 0700 when missing).
inline std::string service_suspend_dir = std::string(Config::Install::VAR_DIR) + "/vigild/suspend";
/// The monitor's configuration file (not read here).
inline std::string vigild_conf = std::string(Config::Install::ETC_DIR) + "/vigild.conf";
inline constexpr long DEFAULT_SUSPEND_DELAY = 70;
inline constexpr long MAX_SUSPEND_DELAY = 3600;

/// Service name -> content of its suspension file.
using Suspensions = std::map<std::string, std::string, std::less<>>;

/// Suspends the service until now + delay (70 when 0 or none, at most
/// 3600).  True when written, false when the write failed or the file in
/// place is not ours alone (warned), none when the directory cannot be made
/// or is not private (warned).  Throws PlainError for a
/// name that is no single file name, before anything is created.
std::optional<bool> suspend_service(std::string_view service, std::optional<long> delay = std::nullopt,
                                    std::optional<long> now = std::nullopt);
/// 1 while the suspension runs, 0 once it ran out, none when there is
/// nothing to test (no map, empty map, no service, no expiry).  Throws for
/// a bad name as suspend_service.
std::optional<int> is_service_suspended(const std::optional<Suspensions>& suspensions, std::string_view service);
/// Every suspension file (entries not beginning with "."); none when there
/// is none or the directory cannot be read.
std::optional<Suspensions> load_service_suspensions();
/// Removes the service's suspension file: 1 when one was removed, else 0.
int resume_service(std::string_view service);
/// 1 when the whole monitor is suspended.
int is_suspended();

/// The path of the service's suspension file; throws PlainError for a
/// name that is empty, ".", "..", or holds "/" or NUL.
std::string _service_suspend_file(std::string_view service);
/// 1 when the directory exists or was made; none (warned) otherwise.
std::optional<int> _create_dir_if_needed();

}  // namespace Velmor::Vigild::Tiny

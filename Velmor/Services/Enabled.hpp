// Velmor::Services::Enabled: whether the administrator enabled a service
// here: by its disable files (an empty marker file whose presence disables
// it) or, for some services, by a rule of their own (a configuration key,
// the mail server's protocol list, a module of the service's own, the
// namesolo mode, whether it is installed).  Nothing is cached: every call
// reads the files again.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Velmor/Config/Install.hpp"

namespace Velmor::Services::Enabled {

/// The directories of the disable files.
inline std::string DISABLE_DIR = Velmor::Config::Install::ETC_DIR;
inline std::string LEGACY_DISABLE_DIR = "/etc";
/// The mail server's main configuration file.
inline std::string DOVECOT_CONF_FILE = "/etc/dovecot/dovecot.conf";
/// The protocols used when the configuration names none.
inline constexpr std::string_view DEFAULT_PROTOCOLS = "imap pop3";

/// 1 enabled, 0 disabled, -1 undecided (counts as enabled); -1 for an
/// empty name.
int is_enabled(std::string_view service);
/// is_enabled, except that a disabled database service counts as provided
/// when the database server is remote.
int is_provided(std::string_view service);
/// The answers over a list: all of them, or at least one ("all", "any").
int are_enabled(const std::vector<std::string>& services, std::string_view match = "all");
int are_provided(const std::vector<std::string>& services, std::string_view match = "all");

/// Disables the service by creating its first disable file; true when it
/// is disabled now.  None for an empty or invalid name, or nothing to write.
std::optional<bool> touch_disable_file(std::string_view service);
/// Removes the service's plain disable files (never links or
/// directories): 1 when none of them is left, 0 when one could not be
/// removed or a path left in place still disables the service.  None for
/// an empty or invalid name.
std::optional<int> remove_disable_files(std::string_view service);
/// True when disable files switch the service.
bool service_has_files(std::string_view service);
/// The disable-file paths; none for a name that is no valid service name
/// (no path is ever built from one) or a service without files.
std::optional<std::vector<std::string>> get_files_for_service(std::string_view service);
/// The mail server's enabled protocols.
std::set<std::string> get_dovecot_enabled_protocols();

/// The configuration rule of a service: 1, 0, -1, or no decision.
std::optional<int> _process_service_status_from_vlconf(std::string_view service);
/// 0 when a disable file exists, 1 when none does, -1 without files.
int _check_for_disabled_file(std::string_view service);

}  // namespace Velmor::Services::Enabled

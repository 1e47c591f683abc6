// Velmor::Binaries: where the programs the system runs are installed,
// from fixed tables of names and directories (never a search of PATH).
//
// The private software tree of the product is asked first, then the
// system's directories.  path() never checks that the file exists; callers
// test executability themselves.  Every directory hangs off ROOT, so the
// link operations can run on a scratch tree.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Velmor::Binaries {

/// Prefix of every directory below ("" for the real system).
inline std::string ROOT;

std::string SYSTEM_BIN();
std::string SYSTEM_SBIN();
std::string CENTOS6_BIN();
std::string CENTOS6_SBIN();
std::string LOCAL_BIN();
std::string THIRD_PARTY();
std::string THIRD_PARTY_BIN();
std::string VELMOR_SCRIPTVM_BIN();
std::string VELMOR_SCRIPTVM_SBIN();

inline constexpr int PHP_MAJOR = 81;
inline constexpr int PHP_LEGACY_MAJOR = 74;

/// Prints LOG messages when true.
inline bool VERBOSE = true;
/// Extra private-tree entries (name, directory), after the static ones.
inline std::vector<std::pair<std::string, std::string>> _OVERRIDES;

using Table = std::map<std::string, std::string, std::less<>>;

/// The directory, "/" and the name; none for an empty name or "0".
/// Throws PlainError (with a back-trace) for a name in no table.
std::optional<std::string> path(std::string_view name);

/// path() for callers to whom a name in no table is simply not found:
/// none then too.  Any other failure is thrown as path() throws it.
std::optional<std::string> find(std::string_view name);

/// The system table, built afresh.
Table system_bin_locations();
/// The directory of the one binary whose place depends on a marker; none
/// for any other name.  PlainError for an empty name.
std::optional<std::string> dynamic_bin_location(std::string_view name);
/// The private-tree table, the PHP tools last.
Table thirdparty_binary_locations();
std::optional<std::string> _get_thirdparty_binary_location(std::string_view name);
Table _get_thirdparty_binary_locations_static();
Table _get_thirdparty_binary_locations_dynamic();
void _remove_server_type_specific_binaries();
/// Real file names where they differ from the name a tool is known by.
Table thirdparty_binary_names();
/// Tools of the private tree whose absence the link step does not report.
const std::vector<std::string>& optional_binaries();
const std::vector<std::string>& binaries_to_symlink_into_system_bin();
/// The directory that binaries_to_symlink_into_system_bin() are linked into.
std::string SYMLINK_SYSTEM_DIR();

/// The name's private-tree directory with its final "/bin" dropped; none
/// for an empty name or one outside the private tree.
std::optional<std::string> get_prefix(std::string_view name);
/// The selected PHP major: 81, or 74 when the current PHP is missing; as
/// "8.1" / "7.4" unless flat.
std::string get_php_version(bool flat = false);
int _get_php_ver_only_for_testing(std::string_view selector);
/// The installation directory of the selected PHP.
std::string get_php_3rdparty_dir();
/// Forgets the PHP directory kept for the process (for tests).
void _clear_php_cache();

/// Links the private-tree tools into THIRD_PARTY_BIN; 1 when every needed
/// link was made, else 0.  Never throws for file-system failures.
int symlink_into_3rdparty_bin();
/// Links a few tools into the system directory, never replacing anything;
/// 1 when every needed link was made, else 0.
int symlink_thirdparty_into_system_bin();
/// Prints the message (framed) on standard output when VERBOSE.
void LOG(std::string_view message);

}  // namespace Velmor::Binaries

// Velmor::OS::SysScriptvmBootstrap: which distribution and version this is.
//
// The answer comes from the os-release file, else from the Red Hat release
// file, and is kept by root in a disk cache: CACHE_FILE, a symbolic link
// whose target text is "os|distro|major|minor|build".  The cache is used
// only while it still describes the release file: a cache not newer than
// the file's last change (its modification or its status-change time: a
// package upgrade may install an older modification time, never an older
// status change), or one whose recorded values differ from what the file
// now says, is stale and is written anew by the next root process.  A
// cache that does not hold five non-empty values counts as no cache.
// While CACHE_FILE_CUSTOM can be read as a link, the cache was set by hand
// and is used as it stands.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Velmor/Config/Install.hpp"
#include "Velmor/OS.hpp"

namespace Velmor::OS::SysScriptvmBootstrap {

/// The word get_os_info wants, so that only the OS facts call it.
inline constexpr std::string_view ACKNOWLEDGEMENT = "i-am-velmor-os";
/// The operating-system name the detection reports.
inline constexpr std::string_view PLATFORM = "linux";

/// The two directories made (mode 0711) before the cache is written.
inline std::vector<std::string> CACHE_DIRS = {std::string(Config::Install::VAR_DIR),
                                              std::string(Config::Install::VAR_DIR) + "/caches"};
inline std::string CACHE_FILE = std::string(Config::Install::VAR_DIR) + "/caches/Velmor.OS.cache";
inline std::string CACHE_FILE_CUSTOM = std::string(Config::Install::VAR_DIR) + "/caches/Velmor.OS.cache.custom";
inline std::string OS_RELEASE_FILE = "/etc/os-release";
inline std::string REDHAT_RELEASE_FILE = "/etc/redhat-release";

/// The detected record.  Throws PlainError for a wrong acknowledgement, a
/// release file that exists but cannot be read, and a detection that
/// leaves distribution or a version part empty.
Record get_os_info(std::string_view acknowledgement);

/// distro, major, minor, build from an os-release file; none when the file
/// is missing or names no distribution.  Throws for an unreadable file.
std::optional<Record> read_os_release(const std::string& path);
/// The same from a Red Hat release line.
std::optional<Record> read_redhat_release(const std::string& path);

/// The record of the release files (os-release first), without the cache.
std::optional<Record> read_release_files();

}  // namespace Velmor::OS::SysScriptvmBootstrap

// Velmor::GlobalCache: answers the installation keeps in named cache files
// (command outputs, file contents, named values), each file read once per
// process and trusted only while it is newer than what it caches.
//
// The files are written elsewhere; nothing here writes them.  A cache file
// that is missing, not a regular file or not a JSON object answers nothing
// and every question goes to its fallback.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Velmor/Config/Install.hpp"
#include "Velmor/Value.hpp"

namespace Velmor::GlobalCache {

/// The directory of the cache files ("<dir>/<name>.cache").
inline std::string PRODUCT_CONF_DIR = std::string(Velmor::Config::Install::ETC_DIR) + "/globalcache";
/// What joins a program and its arguments into a command key.
inline constexpr std::string_view COMMAND_SEPARATOR = " ";

/// Reads the named cache into memory unless loaded; a file that does not
/// open leaves the name unloaded (the next question tries again).  A name
/// that is no plain file name is never loaded.
void load_cache(std::string_view name);
/// The cache file's modification time; none when not loaded as an object.
std::optional<std::time_t> get_cache_mtime(std::string_view name);
/// The named value when the cache file is strictly newer than test_time.
std::optional<Value> data(std::string_view name, std::string_view key, std::time_t test_time = 0);
/// The cached content of a file when the cache is strictly newer than the
/// file (its modification time, 0 when missing, unless given); else the
/// file's content.  Throws as Velmor::LoadFile::load for an unreadable file.
std::string loadfile(std::string_view name, const std::string& path, std::optional<std::time_t> file_time = {});
/// A command's cached output when the cache is strictly newer than the
/// program's modification and status-change times; else the command's
/// output through the command cache.
std::string cachedcommand(std::string_view name, const std::string& program, const std::vector<std::string>& args);
/// The same with a maximum age of the cached output instead.
std::string cachedmcommand(std::string_view name, long max_age, const std::string& program,
                           const std::vector<std::string>& args);
/// Forgets every loaded cache.
void clearcache();
/// Sets the directory when given; returns it.
const std::string& default_product_dir(std::optional<std::string> dir = std::nullopt);

}  // namespace Velmor::GlobalCache

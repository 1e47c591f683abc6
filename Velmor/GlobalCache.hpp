// Velmor::GlobalCache: answers that the installation keeps in named JSON
// cache files under PRODUCT_CONF_DIR (one file a name, written by another
// part of the installation; never written here).
//
// A cache file is one JSON object with up to three members: "command"
// (a command line, its words joined by COMMAND_SEPARATOR, to its output),
// "file" (a path to the file's content) and "data" (a value name to the
// value).  Each file is read once per process; an entry serves only while
// the cache file is strictly newer than what it caches, else the answer is
// computed again (the command run, the file read) or undefined.  Nothing
// here throws for a missing or undecodable cache file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Velmor/Config/Install.hpp"
#include "Velmor/Value.hpp"

namespace Velmor::GlobalCache {

/// The product configuration directory (default_product_dir changes it).
inline std::string PRODUCT_CONF_DIR = std::string(Config::Install::VAR_DIR) + "/globalcache";
/// Joins a program and its arguments into a "command" key.
inline constexpr const char* COMMAND_SEPARATOR = "\x1f";

/// The cache file of a name: PRODUCT_CONF_DIR/<name>.json.
std::string cache_file(std::string_view name);

/// Reads the named cache into memory.  A file that cannot be opened leaves
/// the name unloaded (the next question tries again); one that is no JSON
/// object gives an empty cache.  A name that is not one file name is
/// never loaded.
void load_cache(std::string_view name);
/// The cache file's modification time when it was read as an object.
std::optional<std::int64_t> get_cache_mtime(std::string_view name);

/// The "data" value when present and the cache is newer than test_time;
/// else null.
Value data(std::string_view name, std::string_view key, std::int64_t test_time = 0);
/// The cached content of path when the cache is newer than file_time
/// (default: the file's modification time); else the file read whole
/// (Velmor::LoadFile::loadfile).  A file that is gone is never answered
/// from the cache.
std::optional<std::string> loadfile(std::string_view name, const std::string& path,
                                    std::optional<std::int64_t> file_time = std::nullopt);
/// The cached output when the cache is newer than the program's
/// modification and status-change times; else the command cache's answer
/// (Velmor::CachedCommand).  A program that is gone is never answered from
/// the cache.
std::optional<std::string> cachedcommand(std::string_view name, const std::string& program,
                                         const std::vector<std::string>& args = {});
/// The cached output when the cache is younger than max_age seconds; else
/// the command cache's answer for that age.
std::optional<std::string> cachedmcommand(std::string_view name, std::int64_t max_age, const std::string& program,
                                          const std::vector<std::string>& args = {});

/// Forgets every loaded cache.
void clearcache();
/// Sets the product configuration directory when given; returns it.
std::string default_product_dir(std::optional<std::string> dir = std::nullopt);

}  // namespace Velmor::GlobalCache

// Velmor::CachedCommand and Velmor::StatCache: the installation's command
// output cache and file-time cache, as far as the global cache falls back
// on them.  Outputs are kept in memory for the process.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Velmor::CachedCommand {

/// The standard output of the program run with the arguments (no shell);
/// a run of the same command in this process is answered from memory.
std::string cachedcommand(const std::string& program, const std::vector<std::string>& args);
/// The same; an answer older than max_age seconds is not reused.
std::string cachedmcommand(long max_age, const std::string& program, const std::vector<std::string>& args);

}  // namespace Velmor::CachedCommand

namespace Velmor::StatCache {

/// The modification and status-change times of the path; none when missing.
std::optional<std::pair<std::time_t, std::time_t>> cachedmtime_ctime(const std::string& path);

}  // namespace Velmor::StatCache

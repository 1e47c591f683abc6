// Velmor::StatCache: the modification and status-change times of a path, a
// module of the panel's installation (loaded by name by Velmor::GlobalCache).
// This form asks the file system every time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Velmor::StatCache {

inline constexpr const char* MODULE = "Velmor::StatCache";

struct Times {
    std::int64_t mtime = 0;
    std::int64_t ctime = 0;
};

/// The times of path (links followed); none when it cannot be examined.
std::optional<Times> cachedmtime_ctime(const std::string& path);

}  // namespace Velmor::StatCache

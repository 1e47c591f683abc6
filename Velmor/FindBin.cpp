#include "Velmor/FindBin.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <utility>

#include <fmt/format.h>

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Exception.hpp"
#include "Velmor/Validate/FilesystemNodeName.hpp"
#include "Velmor/detail/Warn.hpp"

namespace Velmor::FindBin {

namespace {

constexpr char SEPARATOR = '/';

// Keyed by the name and the directories searched: a program found in one
// list is no answer for a search of another.
std::map<std::pair<std::string, std::vector<std::string>>, std::string>& found() {
    static std::map<std::pair<std::string, std::vector<std::string>>, std::string> map;
    return map;
}

bool is_directory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::vector<std::string> get_path(const std::vector<std::string>& path) {
    return path.empty() ? DEFAULT_SEARCH_PATHS : path;
}

std::optional<std::string> findbin(std::string_view name, const Options& options) {
    ErrnoGuard keep;
    if (name.empty() || !Validate::FilesystemNodeName::is_valid(name)) return std::nullopt;
    auto key = std::make_pair(std::string(name), get_path(options.path));
    if (!options.nocache) {
        if (auto it = found().find(key); it != found().end() && !it->second.empty()) return it->second;
    }
    for (const auto& dir : key.second) {
        if (!is_directory(dir)) continue;
        std::string candidate = dir;
        if (candidate.empty() || candidate.back() != SEPARATOR) candidate += SEPARATOR;
        candidate += name;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) != 0) {
            if (errno != ENOENT) detail::warn(fmt::format("“{}” cannot be examined: {}", candidate, errno_text(errno)));
            continue;
        }
        if (S_ISREG(st.st_mode) && ::faccessat(AT_FDCWD, candidate.c_str(), X_OK, AT_EACCESS) == 0) {
            if (!options.nocache) found()[key] = candidate;
            return candidate;
        }
        detail::warn(fmt::format("“{}” exists but is not an executable program.", candidate));
    }
    return std::nullopt;
}

void _reset_cache_for_tests() { found().clear(); }

}  // namespace Velmor::FindBin

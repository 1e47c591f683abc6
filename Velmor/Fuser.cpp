#include "Velmor/Fuser.hpp"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Proc/PID.hpp"
#include "Velmor/detail/Link.hpp"
#include "Velmor/detail/Number.hpp"

namespace Velmor::Fuser {

namespace {

/// The all-digit names in a directory, in listing order; none when it cannot be opened.
std::vector<std::string> digit_entries(const std::string& path) {
    std::vector<std::string> out;
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return out;
    while (dirent* e = ::readdir(dir))
        if (detail::is_decimal_digits(e->d_name)) out.emplace_back(e->d_name);
    ::closedir(dir);
    return out;
}

}  // namespace

std::vector<std::string> running_processes() {
    ErrnoGuard keep;
    return digit_entries(Proc::PID::PROC_PATH);
}

std::vector<std::string> proc_has_open_files(const std::string& pid, const std::vector<std::string>& files) {
    ErrnoGuard keep;
    std::set<std::string> held;
    if (!detail::is_decimal_digits(pid)) return {};
    const std::string fd_dir = Proc::PID::PROC_PATH + "/" + pid + "/fd";
    for (const auto& fd : digit_entries(fd_dir)) {
        const auto target = detail::read_link(fd_dir + "/" + fd);
        if (!target || target->empty()) continue;
        if (std::find(files.begin(), files.end(), *target) != files.end()) held.insert(*target);
    }
    return {held.begin(), held.end()};
}

std::map<std::string, std::vector<std::string>> check(const std::vector<std::string>& files) {
    std::map<std::string, std::vector<std::string>> out;
    auto pids = running_processes();
    std::sort(pids.begin(), pids.end());  // as text: "10" before "9"
    for (const auto& pid : pids)
        for (const auto& file : proc_has_open_files(pid, files)) out[file].push_back(pid);
    return out;
}

}  // namespace Velmor::Fuser

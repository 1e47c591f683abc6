#include "Velmor/Proc/Stat.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <limits>

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/detail/Io.hpp"
#include "Velmor/detail/Number.hpp"
#include "Velmor/detail/UniqueFd.hpp"

namespace Velmor::Proc::Stat {

namespace {

constexpr std::size_t STARTTIME_FIELD = 19;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

bool read_at(int dirfd, const char* name, std::string& out) {
    ErrnoGuard keep;
    out.clear();
    detail::UniqueFd fd(::openat(dirfd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd) return false;
    return detail::read_to_end(fd.get(), out).ok();
}

std::optional<Split> split(std::string_view line) {
    const auto close = line.rfind(')');
    // The name may hold ")" itself; the last one closes it, and something
    // must follow it (a record cut short has no fields).
    if (close == std::string_view::npos || close + 1 >= line.size()) return std::nullopt;
    std::size_t from = close + 1;
    if (line[from] == ' ') ++from;
    return Split{line.substr(0, close), line.substr(from)};
}

void fields(std::string_view rest, std::vector<std::string_view>& out) {
    out.clear();
    std::size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && is_space(rest[i])) ++i;
        const std::size_t start = i;
        while (i < rest.size() && !is_space(rest[i])) ++i;
        if (i > start) out.push_back(rest.substr(start, i - start));
    }
}

std::optional<std::string_view> field(std::string_view rest, std::size_t pos) {
    std::size_t i = 0;
    for (std::size_t n = 0;; ++n) {
        while (i < rest.size() && is_space(rest[i])) ++i;
        if (i >= rest.size()) return std::nullopt;
        const std::size_t start = i;
        while (i < rest.size() && !is_space(rest[i])) ++i;
        if (n == pos) return rest.substr(start, i - start);
    }
}

std::optional<std::uint64_t> starttime(std::string_view line) {
    const auto parts = split(line);
    if (!parts) return std::nullopt;
    const auto text = field(parts->rest, STARTTIME_FIELD);
    if (!text) return std::nullopt;
    const auto value = detail::parse_integer(*text, 0, std::numeric_limits<std::int64_t>::max());
    if (!value) return std::nullopt;
    return static_cast<std::uint64_t>(*value);
}

std::optional<uid_t> owner_uid(int dirfd, std::string_view entry, uid_t dir_uid, OwnerRule rule) {
    if (dir_uid != 0) return dir_uid;
    std::string status;
    if (!read_at(dirfd, (std::string(entry) + "/status").c_str(), status)) return std::nullopt;
    const auto at = status.find("\nUid:");
    if (at == std::string::npos) return std::nullopt;
    const auto end = status.find('\n', at + 1);
    // "Uid:" real, effective, saved, file-system.
    const std::string_view ids = std::string_view(status).substr(at + 5, end - (at + 5));
    auto uid_field = [&](std::size_t pos) -> std::optional<uid_t> {
        const auto value = field(ids, pos);
        if (!value) return std::nullopt;
        const auto uid = detail::parse_integer(*value, 0, std::numeric_limits<uid_t>::max());
        if (!uid) return std::nullopt;
        return static_cast<uid_t>(*uid);
    };
    const auto effective = uid_field(1);
    if (!effective || *effective != 0 || rule != OwnerRule::ServiceCheck) return effective;
    const auto real = uid_field(0);
    if (!real || *real == 0) return effective;
    // Only a set-user-ID root program gives a user's process the
    // superuser's effective ID alone.
    ErrnoGuard keep;
    struct stat exe;
    if (::fstatat(dirfd, (std::string(entry) + "/exe").c_str(), &exe, 0) != 0) return effective;
    if (!S_ISREG(exe.st_mode) || (exe.st_mode & S_ISUID) == 0 || exe.st_uid != 0) return effective;
    return real;
}

std::optional<std::uint64_t> read_starttime(const std::string& proc_path, pid_t pid) {
    std::string buf;
    const std::string path = proc_path + "/" + std::to_string(pid) + "/stat";
    if (!read_at(AT_FDCWD, path.c_str(), buf)) return std::nullopt;
    return starttime(buf);
}

}  // namespace Velmor::Proc::Stat

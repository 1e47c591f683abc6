#include "Velmor/Readlink.hpp"

#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Exception.hpp"
#include "Velmor/detail/Link.hpp"
#include "Velmor/detail/Path.hpp"

namespace Velmor::Readlink {

namespace {

constexpr int MAX_HOPS = 40;

[[noreturn]] void stat_failed(int error, const std::string& path) {
    throw Exception::create("Files::StatFailed", Object{{"error", error}, {"path", path}});
}

}  // namespace

std::string deep(std::string_view path_in) {
    ErrnoGuard keep;
    std::string path(path_in);
    for (int hop = 0;; ++hop) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno == ENOENT) return path;  // a missing final target is written as is
            stat_failed(errno, path);
        }
        if (!S_ISLNK(st.st_mode)) return path;
        if (hop == MAX_HOPS) stat_failed(ELOOP, path);
        const auto target = detail::read_link(path);
        if (!target) stat_failed(errno, path);
        if (target->empty()) stat_failed(ENOENT, path);
        path = target->front() != '/' && path.find('/') != std::string::npos
                   ? detail::join_path(detail::split_path(path).directory, *target)
                   : *target;
    }
}

}  // namespace Velmor::Readlink

#include "Velmor/SafeDir/MK.hpp"

#include <sys/stat.h>

#include <cerrno>

namespace Velmor::SafeDir::MK {

namespace {

bool is_dir_nofollow(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir with the exact mode: the umask would take bits away, chmod puts
// them back on the directory just made (never on one that was there).
bool make_one(const std::string& path, mode_t mode) {
    if (::mkdir(path.c_str(), mode) != 0) {
        if (errno != EEXIST) return false;
        if (is_dir_nofollow(path)) return true;
        errno = ENOTDIR;
        return false;
    }
    return ::chmod(path.c_str(), mode) == 0;
}

}  // namespace

bool safemkdir(const std::string& dir, mode_t mode) {
    if (dir.empty()) {
        errno = ENOENT;
        return false;
    }
    if (is_dir_nofollow(dir)) return true;
    // Parents first, each with the same mode, as the path lists them.
    for (std::size_t pos = dir.find('/', 1); pos != std::string::npos; pos = dir.find('/', pos + 1)) {
        const std::string parent = dir.substr(0, pos);
        struct stat st;
        if (::stat(parent.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                errno = ENOTDIR;
                return false;
            }
            continue;
        }
        if (!make_one(parent, mode)) return false;
    }
    return make_one(dir, mode);
}

}  // namespace Velmor::SafeDir::MK

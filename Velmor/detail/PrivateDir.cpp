#include "Velmor/detail/PrivateDir.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Velmor/detail/ErrnoGuard.hpp"
#include "Velmor/detail/ErrorText.hpp"
#include "Velmor/detail/Io.hpp"
#include "Velmor/detail/Replace.hpp"

namespace Velmor::detail {

namespace {

// Empty when st is a file the effective user may write, else why not.
std::string refusal(const struct stat& st) {
    if (!S_ISREG(st.st_mode)) return "it is not a plain file";
    if (st.st_uid != ::geteuid()) return "it belongs to the user ID " + std::to_string(st.st_uid);
    if (st.st_nlink != 1) return "it has another name (" + std::to_string(st.st_nlink) + " links)";
    return {};
}

}  // namespace

UniqueFd open_private_dir(const std::string& path, std::string& why) {
    ErrnoGuard keep;
    UniqueFd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!dir || ::fstat(dir.get(), &st) != 0) {
        // A link at the path fails the open with ELOOP or ENOTDIR.
        why = errno == ELOOP || errno == ENOTDIR ? "it is no directory (a link?)" : error_message(errno);
        return {};
    }
    if (st.st_uid != ::geteuid()) {
        why = "it belongs to the user ID " + std::to_string(st.st_uid);
        return {};
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        why = "others can write it";
        return {};
    }
    return dir;
}

UniqueFd open_own_file_at(int dirfd, const std::string& name, int flags, mode_t mode, std::string& why) {
    ErrnoGuard keep;
    UniqueFd fd(::openat(dirfd, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | flags, mode));
    if (!fd) {
        why = errno == ELOOP ? "it is a link" : error_message(errno);
        return {};
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        why = error_message(errno);
        return {};
    }
    if (why = refusal(st); !why.empty()) return {};
    // Opened non-blocking only so that a FIFO could not hold the open.
    if (::fcntl(fd.get(), F_SETFL, flags & O_APPEND) != 0) {
        why = error_message(errno);
        return {};
    }
    return fd;
}

bool replace_own_file_at(int dirfd, const std::string& name, std::string_view content, mode_t mode,
                         std::string& why) {
    ErrnoGuard keep;
    struct stat st {};
    if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (why = refusal(st); !why.empty()) return false;
    } else if (errno != ENOENT) {
        why = error_message(errno);
        return false;
    }
    // Made beside the name and renamed over it, all relative to the
    // directory's descriptor.
    const auto make = [&](const std::string& temp) {
        UniqueFd fd(::openat(dirfd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (!fd) return errno;
        // The exact mode, whatever the file-creation mask says.
        int error = ::fchmod(fd.get(), mode) != 0 ? errno : 0;
        if (!error) {
            if (const auto r = write_all(fd.get(), content); !r.ok()) error = r.error;
        }
        if (!error && ::fsync(fd.get()) != 0) error = errno;
        if (!error && !fd.close_checked()) error = errno;
        if (error) ::unlinkat(dirfd, temp.c_str(), 0);
        return error;
    };
    ReplaceSteps steps;
    steps.install = [dirfd](const std::string& temp, const std::string& target) {
        return ::renameat(dirfd, temp.c_str(), dirfd, target.c_str()) == 0 ? 0 : errno;
    };
    steps.remove = [dirfd](const std::string& temp) { ::unlinkat(dirfd, temp.c_str(), 0); };
    // EINVAL: a file system that has nothing to sync for a directory.
    steps.sync = [dirfd](const std::string&) { return ::fsync(dirfd) != 0 && errno != EINVAL ? errno : 0; };
    const Replacement done = replace_atomically(name, make, steps);
    if (done.error == 0) return true;
    why = error_message(done.error);
    return false;
}

}  // namespace Velmor::detail

/*
 * Loads and replaces whole files by handing the work to LoadFile and FileUtils::Write, and lists
 * directories itself with the C directory calls. read_lines() is the same load as read() followed
 * by a split, so both fail alike. Both write() forms drop the result of overwrite() and report
 * success as 1; failure reaches the caller as an exception.
 */
#include "Velmor/Slurper.hpp"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Exception.hpp"
#include "Velmor/LoadFile.hpp"
#include "Velmor/detail/Text.hpp"
#include "Velmor/detail/UniqueFd.hpp"

namespace Velmor::Slurper {

std::string read(std::string_view path) { return LoadFile::load(path); }

std::vector<std::string> read_lines(std::string_view path) {
    return detail::split_lines(LoadFile::load(path));
}

std::vector<std::string> read_dir(std::string_view path_in) {
    ErrnoGuard keep;
    std::string path(path_in);
    detail::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
    // A failed open() skips fdopendir(), so errno below still holds the reason. If fdopendir()
    // fails, fd keeps the descriptor and closes it.
    DIR* dir = fd ? ::fdopendir(fd.get()) : nullptr;
    if (dir == nullptr) throw Exception::create("Files::DirOpenFailed", Object{{"path", path}, {"error", errno}});
    (void)fd.release();  // the directory stream owns it now
    std::vector<std::string> names;
    for (;;) {
        // readdir() reports an error only through errno.
        errno = 0;
        struct dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            // Saved before closedir(), which may change errno itself. Zero means the directory's
            // end, so the list is complete.
            int error = errno;
            ::closedir(dir);
            if (error != 0) throw Exception::create("Files::DirReadFailed", Object{{"path", path}, {"error", error}});
            return names;
        }
        std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
}

int write(std::string_view path, std::string_view content, mode_t perms) {
    (void)FileUtils::Write::overwrite(path, content, perms);
    return 1;
}

int write(std::string_view path, std::string_view content, const FileUtils::Write::Options& options) {
    (void)FileUtils::Write::overwrite(path, content, options);
    return 1;
}

}  // namespace Velmor::Slurper

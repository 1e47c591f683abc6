/*
 * Removes, links and inspects paths, with errno restored on leaving each public function. safelink
 * tries a hard link first and falls back to copy_with_attributes, where copy_into fills a
 * temporary file that detail::replace_atomically puts in place. forced_symlink goes through the
 * same replacement with a symlink instead of a copy. Inside the helpers errno carries the failure,
 * so it must be read before another call can change it.
 */
#include "Velmor/FileUtils/Link.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/detail/Link.hpp"
#include "Velmor/detail/UniqueFd.hpp"
#include "Velmor/LoadModule.hpp"
#include "Velmor/detail/Warn.hpp"
#include "Velmor/detail/Io.hpp"
#include "Velmor/detail/Replace.hpp"
#include "Velmor/detail/ErrorText.hpp"

namespace Velmor::FileUtils::Link {

namespace {

constexpr std::size_t CHUNK = 131072;


// AT_EACCESS checks the effective user and group, where plain access(2) takes the real ones. One
// of the three permissions is enough, so a write-only source can still be hard linked, although
// copying it fails at open.
bool accessible(const std::string& path) {
    return ::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0 ||
           ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ||
           ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

// Copies the open source into the new temporary file `out`, with the
// source's owner, permissions and times, and syncs it: "" or the failed step.
std::string copy_into(int in, int out, const struct stat& st, const std::string& destination, int& error) {
    std::vector<char> buf(CHUNK);
    off_t copied = 0;
    while (true) {
        const ssize_t n = detail::read_some(in, buf.data(), buf.size());
        // The comma stores errno in error first and then returns the name of the failed step.
        if (n < 0) return error = errno, "read";
        if (n == 0) break;
        const auto written = detail::write_all(out, std::string_view(buf.data(), static_cast<std::size_t>(n)));
        if (!written.ok()) return error = written.error, "write";
        copied += n;
    }
    // Compares emptiness, not length: nothing read from a source whose st_size was 4096 gives EIO,
    // and so does data from one whose st_size was 0.
    if ((copied == 0) != (st.st_size == 0)) return error = EIO, "the source changed while it was copied";
    // The owner must be set before the mode, because a change of owner can clear the set-user-ID
    // and set-group-ID bits. Failing to copy an attribute only warns; the copy goes on.
    if (::fchown(out, st.st_uid, st.st_gid) != 0)
        detail::warn("Failed to give “" + destination + "” the owner " + std::to_string(st.st_uid) + ":" +
                     std::to_string(st.st_gid) + ": " + detail::error_message(errno));
    if (::fchmod(out, st.st_mode & 07777) != 0)
        detail::warn("Failed to set the permissions of “" + destination + "”: " + detail::error_message(errno));
    // Set after the last write, which would otherwise move the modification time. st was filled
    // before the source was read, so the access time is the one from before the copy.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(out, times) != 0)
        detail::warn("Failed to set the times of “" + destination + "”: " + detail::error_message(errno));
    if (::fsync(out) != 0) return error = errno, "fsync";
    return "";
}

// Copies source to destination through a temporary file in the
// destination's directory, renamed into place only once it is complete:
// readers see the old file or the whole new one, and a failed copy leaves
// nothing behind.
bool copy_with_attributes(const std::string& source, const std::string& destination) {
    struct stat st{};
    if (::stat(source.c_str(), &st) != 0 || !accessible(source)) return false;
    detail::UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in) return false;
    std::string step = "rename";  // the step that failed
    const int error = detail::replace_atomically(destination, [&](const std::string& temp) {
        // O_EXCL refuses a name that already exists, and 0600 keeps other users out until
        // copy_into sets the final mode.
        detail::UniqueFd out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!out) {
            // An empty step tells the code after the replacement that no temporary file was made,
            // which selects the other warning.
            step.clear();
            return errno;
        }
        int failed = 0;
        step = copy_into(in.get(), out.get(), st, destination, failed);
        // Some file systems report a failed write only at close, so the result is checked before
        // the rename can happen.
        if (step.empty() && !out.close_checked()) failed = errno, step = "close";
        if (failed != 0) {
            out.reset();
            ::unlink(temp.c_str());
            return failed;
        }
        // copy_into left step empty on success; without this a failed rename would be reported as
        // a failure to create the temporary file.
        step = "rename";
        return 0;
    });
    if (error == 0) return true;
    if (step.empty())
        detail::warn("Failed to create a temporary file for “" + destination + "”: " + detail::error_message(error));
    else
        detail::warn("Failed to copy “" + source + "” to “" + destination + "” (" + step + "): " + detail::error_message(error));
    return false;
}

}  // namespace

bool safeunlink(const std::string& path) {
    ErrnoGuard keep;
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) return true;
    // ENOENT here means that something else removed the path after the lstat, which is the wanted
    // result as well.
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
    detail::warn("Failed to remove “" + path + "”: " + detail::error_message(errno));
    return false;
}

bool safelink(const std::string& source, const std::string& destination) {
    ErrnoGuard keep;
    if (source.empty() || destination.empty()) return false;
    struct stat st{};
    if (::stat(source.c_str(), &st) != 0) return false;
    if (!accessible(source)) return false;
    // Any failure leads to the copy, EEXIST included, so an existing destination is replaced
    // rather than refused.
    if (::link(source.c_str(), destination.c_str()) == 0) return true;
    return copy_with_attributes(source, destination);
}

bool forced_symlink(const std::string& target, const std::string& link_path) {
    ErrnoGuard keep;
    const auto current = detail::read_link(link_path);
    if (current == target) return true;
    if (!current && errno != ENOENT) return false;  // something that is no link: leave it
    // Made beside the path and renamed over it: the path is never missing.
    return detail::replace_atomically(link_path, [&](const std::string& temp) {
               return ::symlink(target.c_str(), temp.c_str()) == 0 ? 0 : errno;
           }) == 0;
}

std::optional<std::string> find_symlink_in_path(const std::string& path) {
    ErrnoGuard keep;
    // An absolute path starts from an empty prefix and a relative one from ".": "/a//b" is tested
    // as "/a" and "/a/b", while "a/b" is tested as "./a" and "./a/b", and the result keeps that
    // "./".
    std::string test = !path.empty() && path[0] == '/' ? "" : ".";
    std::string_view rest = path;
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty()) continue;
        test += '/';
        test += part;
        struct stat st{};
        if (::lstat(test.c_str(), &st) != 0) return std::nullopt;
        if (S_ISLNK(st.st_mode)) return test;
    }
    return std::nullopt;
}

VELMOR_REGISTER_MODULE("Velmor::FileUtils::Link") {}

}  // namespace Velmor::FileUtils::Link

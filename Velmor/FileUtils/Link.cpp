#include "Velmor/FileUtils/Link.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/detail/UniqueFd.hpp"
#include "Velmor/LoadModule.hpp"
#include "Velmor/detail/Warn.hpp"

namespace Velmor::FileUtils::Link {

namespace {

constexpr std::size_t CHUNK = 131072;

std::string error_text(int error) { return std::strerror(error); }

bool accessible(const std::string& path) {
    return ::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0 ||
           ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ||
           ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

// A dot-prefixed name beside `path` that nothing else uses.
std::string temporary_name_for(const std::string& path) {
    const auto slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    unsigned int random = 0;
    if (::getrandom(&random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random))
        random = static_cast<unsigned int>(::getpid()) * 2654435761u;
    return dir + "." + base + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(random);
}

bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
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
    std::string temp;
    detail::UniqueFd out;
    for (int attempt = 0; attempt < 10 && !out; ++attempt) {
        temp = temporary_name_for(destination);
        out.reset(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!out && errno != EEXIST) break;
    }
    if (!out) {
        detail::warn("Failed to create a temporary file for “" + destination + "”: " + error_text(errno));
        return false;
    }
    const auto fail = [&](const std::string& what, int error) {
        detail::warn("Failed to copy “" + source + "” to “" + destination + "” (" + what + "): " + error_text(error));
        out.reset();
        ::unlink(temp.c_str());
        return false;
    };
    std::vector<char> buf(CHUNK);
    off_t copied = 0;
    while (true) {
        const ssize_t n = ::read(in.get(), buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail("read", errno);
        if (n == 0) break;
        if (!write_all(out.get(), buf.data(), static_cast<std::size_t>(n))) return fail("write", errno);
        copied += n;
    }
    if ((copied == 0) != (st.st_size == 0)) return fail("the source changed while it was copied", EIO);
    if (::fchown(out.get(), st.st_uid, st.st_gid) != 0)
        detail::warn("Failed to give “" + destination + "” the owner " + std::to_string(st.st_uid) + ":" +
             std::to_string(st.st_gid) + ": " + error_text(errno));
    if (::fchmod(out.get(), st.st_mode & 07777) != 0)
        detail::warn("Failed to set the permissions of “" + destination + "”: " + error_text(errno));
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(out.get(), times) != 0)
        detail::warn("Failed to set the times of “" + destination + "”: " + error_text(errno));
    if (::fsync(out.get()) != 0) return fail("fsync", errno);
    if (!out.close_checked()) {
        const int error = errno;
        ::unlink(temp.c_str());
        detail::warn("Failed to copy “" + source + "” to “" + destination + "” (close): " + error_text(error));
        return false;
    }
    if (::rename(temp.c_str(), destination.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        detail::warn("Failed to copy “" + source + "” to “" + destination + "” (rename): " + error_text(error));
        return false;
    }
    return true;
}

}  // namespace

bool safeunlink(const std::string& path) {
    ErrnoGuard keep;
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) return true;
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
    detail::warn("Failed to remove “" + path + "”: " + error_text(errno));
    return false;
}

bool safelink(const std::string& source, const std::string& destination) {
    ErrnoGuard keep;
    if (source.empty() || destination.empty()) return false;
    struct stat st{};
    if (::stat(source.c_str(), &st) != 0) return false;
    if (!accessible(source)) return false;
    if (::link(source.c_str(), destination.c_str()) == 0) return true;
    return copy_with_attributes(source, destination);
}

bool forced_symlink(const std::string& target, const std::string& link_path) {
    ErrnoGuard keep;
    std::vector<char> buf(4096);
    const ssize_t n = ::readlink(link_path.c_str(), buf.data(), buf.size());
    if (n >= 0 && std::string_view(buf.data(), static_cast<std::size_t>(n)) == target) return true;
    if (n < 0 && errno != ENOENT) return false;  // something that is no link: leave it
    // Made beside the path and renamed over it: the path is never missing.
    for (int attempt = 0; attempt < 10; ++attempt) {
        const std::string temp = temporary_name_for(link_path);
        if (::symlink(target.c_str(), temp.c_str()) != 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        if (::rename(temp.c_str(), link_path.c_str()) == 0) return true;
        ::unlink(temp.c_str());
        return false;
    }
    return false;
}

std::optional<std::string> find_symlink_in_path(const std::string& path) {
    ErrnoGuard keep;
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

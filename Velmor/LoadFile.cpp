#include "Velmor/LoadFile.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Exception.hpp"
#include "Velmor/LoadFile/ReadFast.hpp"
#include "Velmor/LoadFile/detail.hpp"
#include "Velmor/detail/Io.hpp"
#include "Velmor/detail/UniqueFd.hpp"
#include "Velmor/detail/Warn.hpp"

namespace Velmor::LoadFile {

namespace {

using ReadFast::READ_CHUNK;

// The third parameter of Files::OpenFailed: the mode the file was opened in.
constexpr std::string_view READ_MODE = "<";

[[noreturn]] void fail(std::string_view type, Object params) { throw Exception::create(type, std::move(params)); }

void close_warning(Velmor::detail::UniqueFd& fd, const std::string& path) {
    if (!fd.close_checked()) {
        Velmor::detail::warn("The system failed to close “" + path + "” because of an error: " + errno_text(errno));
    }
}

std::optional<std::string> load_impl(std::string_view path_in, off_t offset, std::optional<std::size_t> length,
                                     bool missing_ok) {
    ErrnoGuard keep;
    std::string path(path_in);
    struct stat st;
    Velmor::detail::UniqueFd fd = detail::open_regular(path, st);
    if (!fd) {
        int error = errno;
        if (error == ENOENT) {
            if (missing_ok) return std::nullopt;
        }
        fail("Files::OpenFailed", Object{{"path", path}, {"error", error}, {"mode", std::string(READ_MODE)}});
    }
    if (offset != 0 && ::lseek(fd.get(), offset, SEEK_SET) == static_cast<off_t>(-1)) {
        fail("Files::SeekFailed", Object{{"path", path},
                                         {"offset", static_cast<long long>(offset)},
                                         {"whence", SEEK_SET},
                                         {"error", errno}});
    }
    std::string content;
    auto read_failed = [&] { fail("Files::ReadFailed", Object{{"path", path}, {"error", errno}}); };
    char* chunk = detail::scratch();
    if (!length) {
        ssize_t n = detail::read_retrying(fd.get(), chunk, READ_CHUNK);
        if (n < 0) read_failed();
        content.assign(chunk, static_cast<std::size_t>(n));
        if (static_cast<std::size_t>(n) == READ_CHUNK && st.st_size > 0) {
            // A large file: one read of its whole size, then to end of file.
            std::size_t want = static_cast<std::size_t>(st.st_size);
            std::size_t at = content.size();
            content.resize(at + want);
            ssize_t m = detail::read_retrying(fd.get(), content.data() + at, want);
            if (m < 0) read_failed();
            content.resize(at + static_cast<std::size_t>(m));
        }
        if (n > 0 && detail::append_to_eof(fd.get(), content) < 0) read_failed();
    } else {
        std::size_t missing = *length;
        while (missing > 0) {
            std::size_t want = missing < READ_CHUNK ? missing : READ_CHUNK;
            ssize_t n = detail::read_retrying(fd.get(), chunk, want);
            if (n < 0) read_failed();
            if (n == 0) break;
            content.append(chunk, static_cast<std::size_t>(n));
            missing -= static_cast<std::size_t>(n);
        }
    }
    close_warning(fd, path);
    return content;
}

}  // namespace

std::string load(std::string_view path, off_t offset, std::optional<std::size_t> length) {
    return *load_impl(path, offset, length, false);
}

std::string load_r(std::string_view path, off_t offset, std::optional<std::size_t> length) {
    return load(path, offset, length);
}

std::optional<std::string> load_if_exists(std::string_view path, off_t offset, std::optional<std::size_t> length) {
    return load_impl(path, offset, length, true);
}

std::optional<std::string> load_r_if_exists(std::string_view path, off_t offset,
                                            std::optional<std::size_t> length) {
    return load_if_exists(path, offset, length);
}

std::optional<std::string> loadfile_r(std::string_view path, const LoadfileOptions& /*options*/) {
    ErrnoGuard keep;
    struct stat st;
    Velmor::detail::UniqueFd fd = detail::open_regular(std::string(path), st);
    if (!fd) return std::nullopt;
    std::string content;
    if (detail::append_to_eof(fd.get(), content) < 0) return std::nullopt;
    return content;
}

std::optional<std::string> loadfile(std::string_view path, const LoadfileOptions& options) {
    return loadfile_r(path, options);
}

std::optional<std::string> loadbinfile(std::string_view path) { return loadfile_r(path, {.binmode = true}); }

std::optional<std::vector<std::string>> loadfileasarrayref(std::string_view path) {
    auto content = loadfile_r(path);
    if (!content) return std::nullopt;
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < content->size()) {
        auto nl = content->find('\n', start);
        std::size_t end = nl == std::string::npos ? content->size() : nl + 1;
        lines.emplace_back(content->substr(start, end - start));
        start = end;
    }
    return lines;
}

void slurpfile(int fd, std::string_view path) {
    // The quiet family never throws: output that cannot be written is
    // dropped like a file that cannot be read.
    const auto content = loadfile_r(path);
    if (!content) return;
    [[maybe_unused]] const auto written = Velmor::detail::write_all(fd, *content);
}

}  // namespace Velmor::LoadFile

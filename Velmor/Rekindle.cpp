#include "Velmor/Rekindle.hpp"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "Velmor/ErrnoGuard.hpp"

namespace Velmor::Rekindle {

namespace {

bool is_dir(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The first line of a small file, without its line end; none when it cannot
// be read.
std::optional<std::string> first_line(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    char buf[256];
    std::string text;
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        if (text.find('\n') != std::string::npos || text.size() > 4096) break;
    }
    ::close(fd);
    return text.substr(0, text.find('\n'));
}

// A PID from a PID file's first line: digits (surrounding blanks allowed),
// no overflow, at least 2 (never init, never a process group).
std::optional<long> parse_pid(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    if (text.empty() || text.size() > 10) return std::nullopt;
    long pid = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pid);
    if (ec != std::errc() || end != text.data() + text.size() || pid < 2) return std::nullopt;
    return pid;
}

}  // namespace

bool has_process_arg(std::string_view word) {
    for (const auto& arg : ARGV) {
        if (arg == word) return true;
    }
    return false;
}

void setuppath() {
    std::string path;
    for (const auto& dir : SEARCH_PATH_DIRS) {
        if (!is_dir(dir)) continue;
        if (!path.empty()) path += ':';
        path += dir;
    }
    ::setenv("PATH", path.c_str(), 1);
}

// Not built yet: no service has an init script for this purpose.
std::optional<std::string> getinitfile(std::string_view) { return std::nullopt; }

// Not built yet beyond the PID file: the service runs when the PID in its
// PID file (or the given PID) names a live process; no systemd, owner or
// command-line checks.
std::string check_service(const CheckServiceOptions& opts) {
    ErrnoGuard keep;
    std::optional<long> pid = opts.pid;
    std::string method = opts.check_method;
    if (!pid && !opts.pidfile.empty()) {
        if (auto line = first_line(opts.pidfile)) pid = parse_pid(*line);
        method = "PID file";
    }
    if (!pid || *pid < 2) return {};
    if (!is_dir(fmt::format("/proc/{}", *pid))) return {};
    return fmt::format("{} (pid {}) is running{}.", opts.service, *pid,
                       method.empty() ? std::string() : " (check method: " + method + ")");
}

}  // namespace Velmor::Rekindle

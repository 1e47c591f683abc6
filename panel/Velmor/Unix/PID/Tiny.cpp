#include "Velmor/Unix/PID/Tiny.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/detail/Number.hpp"

namespace Velmor::Unix::PID {

namespace {

// Up to `max` bytes of a small file; none when it cannot be read.
std::optional<std::string> read_small(const std::string& path, std::size_t max) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::string text(max, '\0');
    std::size_t got = 0;
    while (got < max) {
        const ssize_t n = ::read(fd, text.data() + got, max - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    text.resize(got);
    return text;
}

}  // namespace

bool Tiny::is_pid_running(pid_t pid) const {
    ErrnoGuard keep;
    if (pid < 2) return false;
    const auto stat = read_small(PROC_DIR + "/" + std::to_string(pid) + "/stat", 512);
    if (!stat) return false;
    // The state follows the command name, which ends at the last ')'.
    const auto close = stat->rfind(')');
    if (close == std::string::npos || close + 2 >= stat->size()) return false;
    const char state = (*stat)[close + 2];
    return state != 'Z' && state != 'X';
}

std::optional<pid_t> Tiny::is_pidfile_running(const std::string& pidfile) const {
    ErrnoGuard keep;
    const auto text = read_small(pidfile, 64);
    if (!text) return std::nullopt;
    const auto pid = detail::parse_pid(*text);
    if (!pid || !is_pid_running(*pid)) return std::nullopt;
    return pid;
}

}  // namespace Velmor::Unix::PID

#include "Velmor/Unix/PID/Tiny.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/detail/Number.hpp"
#include "Velmor/detail/Io.hpp"

namespace Velmor::Unix::PID {

bool Tiny::is_pid_running(pid_t pid) const {
    ErrnoGuard keep;
    if (pid < 2) return false;
    const auto stat = detail::read_small_file(PROC_DIR + "/" + std::to_string(pid) + "/stat", 512);
    if (!stat) return false;
    // The state follows the command name, which ends at the last ')'.
    const auto close = stat->rfind(')');
    if (close == std::string::npos || close + 2 >= stat->size()) return false;
    const char state = (*stat)[close + 2];
    return state != 'Z' && state != 'X';
}

std::optional<pid_t> Tiny::is_pidfile_running(const std::string& pidfile) const {
    ErrnoGuard keep;
    const auto text = detail::read_small_file(pidfile, 64);
    if (!text) return std::nullopt;
    const auto pid = detail::parse_pid(*text);
    if (!pid || !is_pid_running(*pid)) return std::nullopt;
    return pid;
}

}  // namespace Velmor::Unix::PID

// Velmor::Unix::PID::Tiny: the panel's small PID-file checker.
//
// A PID file names a running process when its first line holds a PID (the
// strict parser: leading digits, at least 2) whose process exists and is
// not a zombie.  Nothing is signalled: the check reads /proc only.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace Velmor::Unix::PID {

class Tiny final {
  public:
    /// Where processes are looked up (a test points it elsewhere).
    inline static std::string PROC_DIR = "/proc";

    Tiny() = default;

    /// The PID when the file names a running process; none when the file
    /// is missing, unreadable, holds no PID, or the process is gone.
    std::optional<pid_t> is_pidfile_running(const std::string& pidfile) const;
    /// True when the process exists and is no zombie.
    bool is_pid_running(pid_t pid) const;
};

}  // namespace Velmor::Unix::PID

// Velmor::Proc::PID: a PID bound to the one process it was made for.
//
// The object pins its process from construction (Velmor::Proc::Pin: a
// pidfd, held until the object goes; on a kernel without pidfds, the start
// time from the stat record).  Every question but pid() and is_running()
// reads the process file system, then makes sure the pinned process still
// exists: while it does, nobody else can have its PID, so the answer
// concerns the same process, or Processes::Ended is thrown.  Cached answers
// stay available.  ctime() is the start time in clock ticks after boot (the
// times of the process directory are not used: they are when the kernel
// first built its inode, not the start).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Velmor/Proc/Pin.hpp"
#include "Velmor/Proc/Stat.hpp"

namespace Velmor::Proc {

class PID {
  public:
    /// Mount point of the process file system (tests point it elsewhere).
    inline static std::string PROC_PATH = "/proc";

    /// Params::Invalid for an empty, zero or non-digit PID (or one out of
    /// range); Processes::Ended when the process does not exist.
    explicit PID(std::string_view pid);
    explicit PID(long long pid);

    pid_t pid() const { return pid_; }
    /// The identity: the start time in clock ticks after boot.
    std::uint64_t ctime();
    /// True while the same process exists (a zombie still does); throws
    /// nothing but an allocation failure.
    bool is_running() const;
    /// The owner (Stat::owner_uid under the rule); Processes::Ended when gone.
    uid_t uid(Stat::OwnerRule rule = Stat::OwnerRule::Effective);
    /// The command-line words (a new list each time; a zombie's is empty).
    std::vector<std::string> cmdline();
    /// The one-letter state; Processes::Ended when gone.
    std::string state();
    /// Seconds since the process started.
    double elapsed_time() const;
    /// True when the process started more than `slack` seconds after the
    /// wall-clock time `when`: it cannot have written a file of that time
    /// (a daemon writes its PID file just after it starts).
    bool started_after(double when, double slack = 2) const;

    std::string _proc_pid_path() const;
    /// The current start time of whatever has the PID now; none when no process has it.
    std::optional<std::uint64_t> _fetch_ctime() const;
    [[noreturn]] void _ended_die() const;

  private:
    void init(std::optional<long long> pid, std::string_view text);
    /// Throws Processes::Ended unless the same process still exists.
    void check_same() const;

    pid_t pid_ = 0;
    std::optional<Pin> pin_;
    std::optional<std::uint64_t> ctime_;
    std::optional<uid_t> uid_[2];  // by OwnerRule
    std::optional<std::vector<std::string>> cmdline_;
};

}  // namespace Velmor::Proc

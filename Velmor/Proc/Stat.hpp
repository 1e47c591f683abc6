// Velmor::Proc::Stat: reading the small records of the process file system
// (stat, cmdline, statm, status) relative to an open directory, and the
// fields of a stat line.  Shared by the process table, the PID object and
// the safe killer; each read opens close-on-exec and closes before it returns.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Velmor::Proc::Stat {

/// Replaces `out` with the content of `name` (relative to dirfd, which may
/// be AT_FDCWD).  False when it cannot be opened or read (the process has gone).
bool read_at(int dirfd, const char* name, std::string& out);

/// A stat line split at its last ")" that something follows: the head
/// ("PID (name") and the fields after it (one following blank taken off).
struct Split {
    std::string_view head;
    std::string_view rest;
};
std::optional<Split> split(std::string_view line);

/// The field at `pos` (counted from 0 after the ")"), none when missing.
std::optional<std::string_view> field(std::string_view rest, std::size_t pos);
/// The white-space separated fields after the ")".
void fields(std::string_view rest, std::vector<std::string_view>& out);

/// The start time (clock ticks after boot) in a stat line.
std::optional<std::uint64_t> starttime(std::string_view line);

/// Whose a process is, for a caller that picks processes by owner.
enum class OwnerRule {
    /// Its effective user ID: what it may do.  Every kill limited to some
    /// users picks by this.
    Effective,
    /// The same, except for a process whose effective ID alone is the
    /// superuser's because it runs a set-user-ID root program: that one is
    /// still its real user's.  A user's daemon caught re-executing such a
    /// program (before it drops the effective ID again) is then not taken
    /// for stopped by a status check; nothing is ever signalled by this rule.
    ServiceCheck,
};

/// The owner of the process whose directory `entry` (relative to dirfd)
/// has the owner `dir_uid`.  The kernel shows the directory of a process
/// that changed its IDs without starting a program since (a daemon that
/// dropped its privileges) as the superuser's; for such a directory the
/// status record tells the owner.  None when that cannot be read.
std::optional<uid_t> owner_uid(int dirfd, std::string_view entry, uid_t dir_uid,
                               OwnerRule rule = OwnerRule::Effective);

/// The start time of whatever process now has `pid` under proc_path.
std::optional<std::uint64_t> read_starttime(const std::string& proc_path, pid_t pid);

}  // namespace Velmor::Proc::Stat

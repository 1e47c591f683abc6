// Velmor::Kill: stopping processes safely.
//
// safekill finds the processes that run a program (Velmor::PsParser), asks
// them to end with SIGTERM, polls until they are gone (2.5 ms steps at
// first, lengthening to 10 ms and 50 ms), forces the survivors with SIGKILL
// after `wait` seconds and gives up after about twice that.
//
// Never signalled, from any list, name or caller: a PID below 2, the
// calling process, its ancestors, and the immune PIDs the caller names.
// Each process is pinned (Velmor::Proc::Pin: a pidfd, or its start time on
// a kernel without them) and, for safekill and killall, found to run the
// program once more after it was pinned; every signal and existence probe
// goes through that pin: a process that ended counts as gone, and a process
// that merely took over its PID is never touched.  The pidfds are
// close-on-exec and closed before each call returns.
#pragma once

#include <sys/types.h>

#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "Velmor/PsParser.hpp"

namespace Velmor::Kill {

/// The error number of a process that does not exist (never warned about).
inline constexpr int _ESRCH = 3;
/// The wait used when the caller gives 0 or nothing.
inline constexpr double DEFAULT_WAIT = 15;
/// The escalation: a polite end request, then the forced end.
inline constexpr int FIRST_SIGNAL = 15;   // SIGTERM
inline constexpr int SECOND_SIGNAL = 9;   // SIGKILL

/// The process file system's marker, and the command that mounts it.
inline std::string PROC_MARKER = "/proc/self/stat";
inline std::vector<std::string> MOUNT_PROC_COMMAND = {"/bin/mount", "-t", "proc", "proc", "/proc"};

using Immune = std::unordered_set<pid_t>;

/// Stops the processes that run the named program.  1 when every process
/// found has gone, 0 when none was found, none could be signalled, or some
/// survived about twice `wait` seconds (they are left as they are).
int safekill(const PsParser::NameArg& name, bool verbose = false, double wait = 0,
             const std::vector<pid_t>& immune = {}, const PsParser::Owners& owners = std::nullopt);
/// The same for a list of PIDs; PIDs below 2, the caller and its ancestors
/// are dropped first.
int safekill_multipid(const std::vector<pid_t>& pids, bool verbose = false, double wait = 0);
/// The escalation itself (immune is passed along, not consulted; the PIDs
/// were filtered by the caller).
int _safekill_multipid(const std::vector<pid_t>& pids, bool verbose, double wait, const Immune& immune,
                       const std::string& description);
/// Sends sig to each PID (never to one below 2); the number reached.
/// Failures other than "no such process" are warned about.
int _kill_group(int sig, const std::vector<pid_t>& pids);
/// The immune set: the list, the calling process and its ancestors.
Immune _generate_immune_pids_hr_from_ar(const std::vector<pid_t>& pids = {});

struct KillallResult {
    int status = 0;
    int count = 0;
    std::string message;
};
/// Sends one signal (a number, or a name of Velmor::Signal::Numbers) to
/// every process of the name, without waiting.  An unknown signal or an
/// empty name: status 0, nothing sent.  The name "init" throws PlainError.
KillallResult killall(std::string signal, const PsParser::NameArg& name, bool verbose = false,
                      const std::vector<pid_t>& immune = {}, const PsParser::Owners& owners = std::nullopt);
/// (1, message) when the process file system is mounted; otherwise, as the
/// superuser, tries to mount it first.
std::pair<int, std::string> _verify_proc_mounted();

}  // namespace Velmor::Kill

// Velmor::PsParser: the command's view of the process table.
//
// Reads the process file system directly, one directory per process; no
// process lister is ever run on the direct paths.  Every read tolerates a
// process that ends meanwhile: that process is skipped.  Descriptors are
// opened close-on-exec and closed before each call returns; nothing is
// kept between calls but the interpreter pattern (compiled once).
//
// When the process file system cannot be read (READ_PROC off, the probe
// path unreadable, the directory not opened) the table comes from the
// installation's fallback reader (Velmor::PsParser::Fallback).
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Velmor/Proc/Pin.hpp"
#include "Velmor/Proc/Stat.hpp"
#include "Velmor/Regex.hpp"

namespace Velmor::PsParser {

/// When false, the process file system is never read.
inline bool READ_PROC = true;
/// Mount point of the process file system (tests point it at a fixture tree).
inline std::string PROC_PATH = "/proc";
/// Script interpreters: a process run by one is also found by its script.
inline const std::vector<std::string> KNOWN_INTERPRETERS = {"perl", "python", "ruby",  "php", "node",
                                                            "sh",   "bash",   "dash", "lua", "tclsh"};
/// PIDs below this value are skipped where stated.
inline pid_t RESERVED_PIDS = 300;

/// Positions of the stat line's fields after the command name's ")".
inline constexpr std::size_t PROC_STAT_STATE = 0;
inline constexpr std::size_t PROC_STAT_PPID = 1;
inline constexpr std::size_t PROC_STAT_PGRP = 2;
inline constexpr std::size_t PROC_STAT_UTIME = 11;
inline constexpr std::size_t PROC_STAT_STIME = 12;
inline constexpr std::size_t PROC_STAT_NICE = 16;
inline constexpr std::size_t PROC_STAT_STARTTIME = 19;

/// One process (a fresh record per read, owned by the caller).
struct ProcRecord {
    std::string pid;                    ///< the directory's name
    std::optional<std::string> user;    ///< "root", the account name, or the uid as text
    uid_t uid = 0;                      ///< owner (Proc::Stat::owner_uid)
    std::optional<long> nice;           ///< unless skip_stat
    std::optional<std::string> state;   ///< unless skip_stat
    std::optional<pid_t> ppid;          ///< unless skip_stat
    std::optional<std::string> command; ///< command line, or "[name]"; none with skip_stat and no command line
    std::optional<double> mem;          ///< with memory_stats
    std::optional<double> cpu;          ///< with cpu_stats
    std::optional<double> elapsed;      ///< with elapsed_stats
};

using Table = std::vector<ProcRecord>;

/// Options of a table read.
struct ParseOptions {
    bool resolve_uids = false;
    bool memory_stats = false;
    bool cpu_stats = false;
    bool elapsed_stats = false;
    bool exclude_self = false;
    bool exclude_kernel = false;
    std::optional<pid_t> want_pid = std::nullopt;
    std::optional<uid_t> want_uid = std::nullopt;
    bool skip_cmdline = false;
    bool skip_stat = false;
    /// Whose each process is (uid and want_uid).
    Proc::Stat::OwnerRule owner_rule = Proc::Stat::OwnerRule::Effective;
};

/// A program name, a list of program names, or a compiled pattern.
using NameArg = std::variant<std::string, std::vector<std::string>, std::reference_wrapper<const Regex>>;
/// Allowed owners: user names or user IDs (digits); none: every owner.
using Owners = std::optional<std::vector<std::string>>;

/// The table, in directory-listing order.  Conflicting options throw
/// PlainError before anything is read.  None only when the fallback gives none.
std::optional<Table> fast_parse_ps(const ParseOptions& options = {});
/// The record of one process, or none (gone, or no such PID).
std::optional<ProcRecord> get_pid_info(pid_t pid);
/// Every descendant of the given PIDs, each once: for each given PID its
/// children in table order, then their descendants.
std::vector<pid_t> get_child_pids(const std::vector<pid_t>& pids);
/// The PIDs (not below RESERVED_PIDS) of the processes that run the named
/// program, owned by one of the allowed owners.  An unprivileged caller
/// only ever finds its own processes.  A pattern that matches a probe text
/// (a catch-all) finds nothing.  The rule says whose a process is.
std::vector<pid_t> get_pids_by_name(const NameArg& name, const Owners& owners = std::nullopt,
                                    Proc::Stat::OwnerRule rule = Proc::Stat::OwnerRule::Effective);
/// The same processes, each pinned (Velmor::Proc::Pin) to be signalled:
/// a process is kept only when, read again after it was pinned, it still
/// runs the program and the pinned process still exists, so a PID taken
/// over by another process between the scan and the pin is never among
/// them.  Owners are always taken by the effective user ID.
std::vector<Proc::Pin> get_pinned_by_name(const NameArg& name, const Owners& owners = std::nullopt);
/// Tests only: runs between the scan and the pins.
inline std::function<void()> _after_scan;
/// The pattern that matches the names of KNOWN_INTERPRETERS (compiled once).
const Regex& get_known_interpreters_regex();
/// The installation's fallback reader, with the same options.
std::optional<Table> parse_ps(const ParseOptions& options = {});

/// Descendants of pid within a table already read (each once, never looping).
std::vector<pid_t> _get_child_pids(pid_t pid, const Table& table);
/// True when a process (first word, other words, executable file name) runs
/// the program that `pattern` (built from `name`) names.
bool _proc_matches_regex(const Regex& pattern, std::string first, std::vector<std::string> others,
                         const NameArg& name, std::string_view exe_name);
/// The user ID of an account name, none when unknown.
std::optional<uid_t> _lazy_getpwnam(std::string_view name);

}  // namespace Velmor::PsParser

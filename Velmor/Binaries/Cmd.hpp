// Velmor::Binaries::Cmd: the base of the wrapped package tools.
//
// A tool is resolved to its executable, run through the run object with a
// clean environment and a fixed locale, and its standard output and error
// are captured merged, line by line (each line also handed to a logger when
// one is given).  Runs that change packages are serialised between
// processes: the tool's own lock file is locked (flock, held for the whole
// run by the descriptor the caller keeps), then the distribution's lock
// files are waited for until no process holds them open.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Velmor/Config/Install.hpp"
#include "Velmor/SafeRun/Object.hpp"
#include "Velmor/detail/Deadline.hpp"
#include "Velmor/detail/UniqueFd.hpp"

namespace Velmor {
class Logger;
}

namespace Velmor::Binaries {

/// What a tool run gave: its merged output, line ends kept, and its wait
/// status (0 on success; -1 when it could not be started).
struct ToolResult {
    std::string output;
    int status = -1;
};

/// How a run ended, for messages: "exit code 3", "killed by signal 9 ..."
/// (a status is never shown as its exit byte alone, which is 0 for a
/// signal), "not started" for -1.
std::string status_text(int status);

class Cmd {
  public:
    struct Options {
        /// The executable, overriding bin_path().
        std::optional<std::string> bin = {};
        /// Seconds to wait for locks.
        std::optional<double> lock_timeout = {};
        /// Versions with the architecture appended (the tools that know it).
        bool with_arch_suffix = false;
    };
    struct RunOptions {
        std::vector<std::string> args = {};
        bool die_on_error = false;
        Logger* logger = nullptr;
        SafeRun::Input stdin = {};
        SafeRun::Output stdout = {};
        SafeRun::Output stderr = {};
        std::optional<double> timeout = {};
        std::optional<double> read_timeout = {};
    };

    static constexpr double DEFAULT_LOCK_TIMEOUT = 5400;
    static constexpr double DEFAULT_LOCK_TIMEOUT_FRESH_INSTALL = 10800;
    /// When set, no run and no wait for a lock lasts past it (a check that
    /// must end in time).
    inline static std::optional<detail::Deadline> RUN_DEADLINE;
    /// The directory of the tools' own lock files; used only while it
    /// belongs to the superuser and nobody else may write it.
    inline static std::string _DIR_PATH = std::string(Velmor::Config::Install::VAR_DIR) + "/pkgtool_locks";

    Cmd();
    explicit Cmd(Options options);
    virtual ~Cmd();
    Cmd(const Cmd&) = delete;
    Cmd& operator=(const Cmd&) = delete;

    /// The executable; PlainError when there is none or it is not executable.
    const std::string& bin();
    /// The lock time-out: the option, else 10800 s during the product's
    /// installation, else 5400 s.
    double lock_timeout();
    /// The end of a wait for locks: lock_timeout() from now, or RUN_DEADLINE
    /// when that comes first.
    detail::Deadline lock_deadline();
    bool with_arch_suffix() const { return options_.with_arch_suffix; }
    void with_arch_suffix(bool v) { options_.with_arch_suffix = v; }

    ToolResult cmd(const std::vector<std::string>& args);
    /// cmd(); a failed run also warns on standard error with the command,
    /// its status and output.
    ToolResult cmd_but_warn_on_fail(const std::vector<std::string>& args);
    ToolResult cmd_with_logger(Logger* logger, const std::vector<std::string>& args);
    /// Without any time limit.
    ToolResult cmd_with_logger_no_timeout(Logger* logger, const std::vector<std::string>& args);
    /// The run object of one run of the tool, under its lock.
    SafeRun::Object run(RunOptions options);
    /// run() with die_on_error: a failed run throws its error.
    SafeRun::Object run_or_die(const std::vector<std::string>& args);

    /// The held lock when the arguments need one, else an empty owner.
    detail::UniqueFd get_lock_for_cmd(Logger* logger, const std::vector<std::string>& args);
    /// The tool's own lock, taken; empty when the tool has none.  Throws on
    /// a bad lock name or directory, and when the time-out passes.
    detail::UniqueFd hold_lock(Logger* logger, const std::vector<std::string>& args);
    /// 1 once no process holds a waited-for file open; throws on time-out.
    int wait_for_locks(Logger* logger = nullptr);
    static std::vector<std::string> special_lang_env_vars();
    /// True while the product is being installed (VELMOR_BASE_INSTALL set
    /// to a true value).
    static bool product_installing();

    virtual std::string bin_path() const;
    virtual std::vector<std::string> locks_to_wait_for() const { return {}; }
    virtual std::optional<std::string> lock_to_hold() const { return std::nullopt; }
    virtual bool needs_lock(const std::vector<std::string>&) const { return false; }
    virtual std::string lang() const { return "C.UTF-8"; }
    /// The variables the tool gets on top of the run object's clean
    /// environment (made in the parent: nothing runs in the child).
    using EnvList = std::vector<std::pair<std::string, std::string>>;
    virtual EnvList _setenv() const;
    virtual std::string class_name() const { return "Velmor::Binaries::Cmd"; }

  protected:
    ToolResult _cmd_with_logger(bool with_timeout, Logger* logger, const std::vector<std::string>& args);
    Options options_;
};

}  // namespace Velmor::Binaries

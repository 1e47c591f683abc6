// Velmor::ServiceManager::Base: the object that stands for one service for
// the whole run of the command.
//
// It holds the service's description (names, binary, PID file, ports,
// arguments, owner, timing), the switches the command line sets, the
// per-service run lock and the init-system back-end it drives.  Per-service
// classes (Velmor::ServiceManager::Services::<Word>, loadable modules) derive
// from it, give attributes other defaults by overriding the builders
// `_build_<name>()`, and add hooks and custom actions.
//
// Construction is two-phase: the constructor stores the arguments, then
// BUILD() runs on the complete object (so it sees the subclass's builders)
// and takes the run lock.  Use Base::construct<T>(args) or the factory
// Velmor::ServiceManager::create(); never use an object whose BUILD() did not
// run.
//
// Attributes: every attribute has a reader of its own name; a read-write one
// also a setter of the same name.  A lazy attribute is filled by its builder
// on the first read of an empty slot.  Texts use "" for "none".
//
// Destruction releases the run lock, and only in the process that created
// the object: a forked child that drops its copy releases nothing.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "Velmor/Rekindle/Lock.hpp"
#include "Velmor/Exception.hpp"
#include "Velmor/ServiceManager/Manager/Backend.hpp"
#include "Velmor/Value.hpp"

namespace Velmor {
class Output;
class Logger;
}  // namespace Velmor

namespace Velmor::ServiceManager {

/// Constructor arguments: name/value pairs in the caller's order.
using Options = std::vector<std::pair<std::string, Value>>;

class Base {
  public:
    /// The prefix of every per-service class name.
    static constexpr std::string_view SERVICES_PREFIX = "Velmor::ServiceManager::Services::";
    /// Method-name prefix of custom actions: the word "hello" is the method
    /// "custom_hello" (can("custom_hello") answers whether it exists).
    static constexpr std::string_view CUSTOM_ACTION_PREFIX = "custom_";
    /// The argument word that makes the back-end choice take init scripts.
    static constexpr std::string_view FORCE_INITD_WORD = "--use-initd";
    /// The option the factory adds to a plain base-class object.
    static constexpr std::string_view GENERIC_FLAG = "is_generic_service";
    /// run_from_argv: the word that turns graceful restarts off, the two
    /// force words, and the word that keeps the status check off systemd.
    static constexpr std::string_view NO_GRACEFUL_WORD = "--no-graceful-restart";
    static constexpr std::string_view FORCE_WORDS[2] = {"--force", "force"};
    static constexpr std::string_view IGNORE_SYSTEMD_WORD = "--ignore-systemd";
    /// Lock name when the object has no service.
    static constexpr std::string_view DEFAULT_LOCK_NAME = "unnamed_service";

    /// Takes the values of attribute names from the arguments (others are
    /// ignored, later pairs win) and stores the defaults "at construction".
    explicit Base(const Options& args);
    explicit Base(const Object& args);
    Base(const Base&) = delete;
    Base& operator=(const Base&) = delete;
    virtual ~Base();

    /// Constructs a T and runs BUILD() on it.
    template <typename T = Base>
    static std::unique_ptr<T> construct(const Options& args) {
        auto obj = std::make_unique<T>(args);
        obj->BUILD();
        return obj;
    }

    /// The second construction step: a debug line, the command search path,
    /// then the run lock (when one is due).  Throws what the lock throws.
    virtual void BUILD();

    /// The object's class name.
    virtual std::string class_name() const { return "Velmor::ServiceManager::Base"; }

    /// Whether the object offers a method of that name: the hooks
    /// (stop_check, restart_check, start_check, restart_attempt,
    /// pidfile_precheck, restart_gracefully), custom actions
    /// (CUSTOM_ACTION_PREFIX + word) and the base methods
    /// (run_from_argv, status ...).
    virtual bool can(std::string_view method) const;

    // ---- custom actions -------------------------------------------------
    using CustomAction = std::function<void(Base&)>;
    using CustomActionMap = std::map<std::string, CustomAction, std::less<>>;
    /// The class's custom actions, word -> method.  Empty here.
    virtual const CustomActionMap& custom_actions() const;
    /// Runs the custom action of the word; PlainError when there is none.
    void call_custom_action(std::string_view word);
    /// A custom action from a member function of a derived class.
    template <typename D>
    static CustomAction member(void (D::*fn)()) {
        return [fn](Base& self) { (static_cast<D&>(self).*fn)(); };
    }

    // ---- hooks: empty optional = the class has no such hook ---------------
    virtual std::optional<bool> stop_check() { return std::nullopt; }
    virtual std::optional<bool> restart_check() { return std::nullopt; }
    virtual std::optional<bool> start_check() { return std::nullopt; }
    virtual std::optional<bool> restart_attempt(int) { return std::nullopt; }
    virtual std::optional<bool> pidfile_precheck() { return std::nullopt; }
    virtual std::optional<bool> restart_gracefully() { return std::nullopt; }

    // ---- attributes ------------------------------------------------------
    // 0: one of the panel's own daemons (run from service_binary).
    bool is_velmor_service();
    virtual bool _build_is_velmor_service() { return false; }
    // 1: owner of the service's processes.
    const std::string& processowner() const { return processowner_; }
    void processowner(std::string v) { processowner_ = std::move(v); }
    // 2: short service name ("exim").
    const std::string& service();
    void service(std::string v);
    virtual std::string _build_service();
    // 3: main executable; "" when unknown.
    const std::string& service_binary();
    void service_binary(std::string v);
    virtual std::string _build_service_binary();
    // 4: seconds the service monitor leaves a stopped service alone.
    int suspend_time();
    void suspend_time(int v);
    virtual int _build_suspend_time() { return 600; }
    // 5, 6: false makes the sanity check throw NotConfigured with the reason.
    bool is_configured();
    void is_configured(bool v);
    virtual bool _build_is_configured() { return true; }
    const std::string& not_configured_reason();
    void not_configured_reason(std::string v);
    virtual std::string _build_not_configured_reason() { return {}; }
    // 7: the service is enabled (an undecided answer counts as enabled).
    bool is_enabled();
    void is_enabled(bool v);
    virtual bool _build_is_enabled();
    // 8: one main process (read-only, default 1).
    bool has_single_pid() const { return has_single_pid_; }
    // 9: the panel logger.
    Logger& logger();
    // 10: the run lock; nullptr when none is held.
    Rekindle::Lock* lock();
    void lock(std::unique_ptr<Rekindle::Lock> v);
    virtual std::unique_ptr<Rekindle::Lock> _build_lock();
    // 11: label of the action under way.
    const std::string& service_argv_action();
    void service_argv_action(std::string v);
    virtual std::string _build_service_argv_action() { return "NONE"; }
    // 12: the init-system back-end (read-only).
    Manager::Backend& service_manager();
    virtual std::unique_ptr<Manager::Backend> _build_service_manager();
    // 13: service_override when set, else service (read-only).
    const std::string& service_name();
    // 14: last status text; none before the first status query.
    const std::optional<std::string>& service_status() const { return service_status_; }
    void service_status(std::optional<std::string> v) { service_status_ = std::move(v); }
    // 15: false: status is a fixed text and nobody waits for it.
    bool can_check_service_status();
    void can_check_service_status(bool v);
    virtual bool _build_can_check_service_status() { return true; }
    // 16: patterns of stray processes to kill.
    const std::vector<std::string>& doomed_rules();
    void doomed_rules(std::vector<std::string> v);
    virtual std::vector<std::string> _build_doomed_rules() { return {}; }
    // 17-19
    bool graceful_by_default();
    void graceful_by_default(bool v);
    virtual bool _build_graceful_by_default() { return true; }
    bool call_with_force();
    void call_with_force(bool v);
    virtual bool _build_call_with_force() { return false; }
    bool block_fresh_install();
    void block_fresh_install(bool v);
    virtual bool _build_block_fresh_install() { return false; }
    // 20, 21: PID file and the expected executable of its process.
    const std::string& pidfile();
    void pidfile(std::string v);
    virtual std::string _build_pidfile() { return {}; }
    const std::string& pid_exe();
    void pid_exe(std::string v);
    virtual std::string _build_pid_exe() { return {}; }
    // 22: ports the service listens on.
    const std::vector<int>& ports();
    void ports(std::vector<int> v);
    virtual std::vector<int> _build_ports() { return {}; }
    // 23: arguments of an in-place restart (init scripts).
    const std::vector<std::string>& restart_args();
    void restart_args(std::vector<std::string> v);
    virtual std::vector<std::string> _build_restart_args() { return {}; }
    // 24: replaces service in service_name.
    const std::string& service_override();
    void service_override(std::string v);
    virtual std::string _build_service_override() { return {}; }
    // 25: packages that must be installed.
    const std::vector<std::string>& service_package();
    void service_package(std::vector<std::string> v);
    virtual std::vector<std::string> _build_service_package() { return {}; }
    // 26: name given to the service monitor on stop.
    const std::string& service_to_suspend();
    void service_to_suspend(std::string v);
    virtual std::string _build_service_to_suspend() { return service(); }
    // 27, 28: start and stop arguments (init scripts).
    const std::vector<std::string>& startup_args();
    void startup_args(std::vector<std::string> v);
    virtual std::vector<std::string> _build_startup_args() { return {}; }
    const std::vector<std::string>& shutdown_args();
    void shutdown_args(std::vector<std::string> v);
    virtual std::vector<std::string> _build_shutdown_args() { return {}; }
    // 29: 0 quiet, 1 progress output, 2 debug.
    int verbose();
    void verbose(int v);
    virtual int _build_verbose() { return 0; }
    // 30, 31: number of start attempts; the one attempt to make.
    const std::optional<int>& restart_attempts();
    void restart_attempts(std::optional<int> v);
    virtual std::optional<int> _build_restart_attempts() { return std::nullopt; }
    const std::optional<int>& current_restart_attempt();
    void current_restart_attempt(std::optional<int> v);
    virtual std::optional<int> _build_current_restart_attempt() { return std::nullopt; }
    // 32-34 (read-only)
    bool support_reload();
    virtual bool _build_support_reload() { return false; }
    const std::string& command_line_regex();
    virtual std::string _build_command_line_regex() { return {}; }
    int startup_timeout();
    virtual int _build_startup_timeout() { return 10; }
    // 35: the panel's main configuration (shared, not a copy).
    Value& vlconf();
    // 36: one-shot override of the nesting test.
    bool _pretend_not_called_from_restart();
    void _pretend_not_called_from_restart(bool v);
    // 37: the process that created the object.
    pid_t _pid() const { return pid_; }
    // 38: no same-line progress output.
    bool disable_output_partial();
    void disable_output_partial(bool v);
    virtual bool _build_disable_output_partial() { return false; }
    // The factory built this object for a service without a class of its own.
    bool is_generic_service() const { return is_generic_service_; }

    /// The unit name of a service: the OS name map's entry, else the name.
    static std::string _get_systemd_name(const std::string& name);

    // ---- plain slots -----------------------------------------------------
    /// The output object; set by run_from_argv, none before.
    std::shared_ptr<Output> output_obj;

    // ---- reporting -------------------------------------------------------
    void output(const std::string& text);
    void output_partial(const std::string& text);
    bool is_debug_enabled();
    void debug(const std::vector<std::string>& items);
    void info(const std::vector<std::string>& items);
    void warn(const std::vector<std::string>& items);

    // ---- exceptions (each throws) ------------------------------------------
    /// The exception parameters of this service: {service => service}.
    Object _exception_params();
    [[noreturn]] void _generate_start_exception(Object params);
    [[noreturn]] void _generate_restart_exception(Object params);
    [[noreturn]] void _generate_reload_exception(Object params);
    [[noreturn]] void _generate_is_down_exception(Object params);
    [[noreturn]] void _generate_disabled_exception(Object params);
    [[noreturn]] void _generate_not_configured_exception(Object params);
    [[noreturn]] void _generate_not_installed_exception(Object params);
    [[noreturn]] void _generate_binary_not_found_exception(Object params, const std::string& binary,
                                                           const std::string& error);
    /// The role refusal, returned so the caller can log it before throwing.
    Exception _no_roles_exception();

    /// A stop that failed while the service is still up.
    [[noreturn]] void _generate_stop_exception(Object params);

    // ---- action labels ------------------------------------------------------
    /// The label of the stop action, and of the stop of a running service
    /// that is disabled or refused by the server's roles (restart).
    static constexpr std::string_view STOP_LABEL = "STOP";
    static constexpr std::string_view STOP_UNWANTED_LABEL = "STOP_UNWANTED";
    /// A reload that found the service down and reloaded nothing.
    static constexpr std::string_view NOT_RELOADED_LABEL = "NOT_RELOADED";

    // ---- dispatch, status and check ----------------------------------------
    /// The command's entry: parses the words, sets verbose and the output
    /// object, records the label and dispatches to stop, restart, reload,
    /// the check or the status.  Throws RestartFailed, ReloadFailed or
    /// StopFailed (a stop that left the service running), and whatever
    /// the actions throw.
    virtual void run_from_argv(const std::vector<std::string>& words);
    struct CheckResult {
        Value result;
        std::string message;
    };
    /// The check's result and the status text it saw.
    virtual CheckResult check_with_message();
    /// 1, or the back-end's check result; throws when the service is down
    /// or unsound.
    virtual Value check();
    /// The status text, empty when down; never throws by itself.
    virtual std::string get_status_string();
    /// The status text, non-empty; throws ServiceDown (or, outside a
    /// restart, the sanity problem) when the service is down.
    virtual std::string status();
    /// 1, or throws the first problem (roles, not configured, disabled, not
    /// installed, binary missing).
    virtual int check_sanity();
    /// Throws RoleNotAllowed when the roles refuse the service; asks the
    /// roles at most once after they allowed it.
    virtual void _verify_role();
    /// 1 when the server's roles do not allow the service, else 0.
    virtual int _service_is_role_aware_and_disabled();

    // ---- restart and start ---------------------------------------------------
    /// Restarts (or starts) the service.  True (the status text, or 1 after
    /// an in-place restart) when it ended up running; 0 when a check hook
    /// refused, a needed stop failed, or start returned 0.  Throws the sanity
    /// problems, Disabled, RoleNotAllowed and StartFailed.
    virtual Value restart(std::optional<bool> graceful = std::nullopt);
    /// 1 when the service was started and seen up; 0 when it is disabled or
    /// start_check refused; throws StartFailed when every try failed.
    virtual int start();
    /// 1 while a restart of this object is in progress (start, stop and
    /// status called from it); the pretend flag answers 0 once.
    bool _called_from_restart();
    /// Process preparation for a daemon: nice value 0 and the default I/O
    /// priority; resource limits lifted.  Failures are not reported.
    virtual void resetnice();
    virtual void setrlimits();
    /// Ends the process with status 0 (after a log line) while the panel is
    /// being installed and the service waits for that; else returns.
    void _exit_if_block_fresh_install();
    /// Ends the process with the status through the orderly exit path.
    [[noreturn]] void _exit(int code);

    // ---- stop and reload -------------------------------------------------------
    /// 1 when the service is down after the stop (or there was nothing to
    /// stop), 0 when it survived it: its status still reads up, or the
    /// main process seen before the stop still runs STOP_SETTLE_SECONDS
    /// after the back-end returned, whatever the back-end answered.
    virtual Value stop();
    /// How long a stop waits for the main process to end once the back-end
    /// has returned.
    inline static double STOP_SETTLE_SECONDS = 5;
    /// The back-end's reload result, or 1 when reloading does not apply;
    /// throws Disabled for a disabled service.
    virtual Value reload();
    /// Kills the service's stray processes when systemd left its unit in
    /// the orphan sub-state (systemd back-end only).
    virtual void _terminate_orphaned_processes();
    /// The systemd sub-state that marks a unit whose processes are cleared.
    static constexpr std::string_view ORPHAN_SUBSTATE = "failed";
    /// Whether the last reload() reloaded nothing because the service was
    /// down (reported as such, not as a reload).
    bool reload_found_service_down() const { return reload_found_down_; }

    // ---- PID files, ports and waiting ------------------------------------------
    /// The back-end's own up-check, else the status text (matching the
    /// `via` text followed by UP_VIA_SUFFIX when `via` is given).
    virtual bool is_up(const std::optional<std::string>& via = std::nullopt);
    /// 1 when the PID file appears within startup_timeout seconds and names
    /// a running process; 0 otherwise.  Throws PlainError when the process
    /// directory is missing.
    virtual int is_up_via_pidfile();
    /// The status text when the service came up within STATUS_WAIT_SECONDS
    /// ("1" when its status cannot be checked); "" when it did not.  Never
    /// throws because of the service's state.
    virtual std::string wait_for_service_status(int attempt);
    /// Ends whatever holds the service's ports (sparing exclude_ips); true
    /// when there were ports to clear.
    virtual bool kill_apps_on_ports(const std::vector<std::string>& exclude_ips = {});

    /// The process-information directory: one subdirectory per live PID.
    inline static std::string PROC_DIR = "/proc";
    /// What follows the literal `via` text in an up status.
    static constexpr std::string_view UP_VIA_SUFFIX = R"(.*\bis running)";
    /// Upper bound of the wait for a started service's status (seconds).
    inline static int STATUS_WAIT_SECONDS = 120;
    /// Reads of a PID file that does not hold a PID yet, 0.1 s apart.
    inline static int PIDFILE_READ_TRIES = 10;
    /// Seconds the PID file may name no live process during a start's
    /// status wait before the start counts as failed (a daemon's first
    /// process may end before the one that rewrites the file has written).
    inline static double PIDFILE_GONE_GRACE = 3;

  protected:
    /// The construction arguments, for attributes of derived classes.
    const Object& args() const { return args_; }

  private:
    template <typename T, typename F>
    T& fill(std::optional<T>& slot, F&& build) {
        if (!slot) slot.emplace(build());
        return *slot;
    }
    void take_arguments();
    void log_info(const std::string& line);
    void log_warn(const std::string& line);

    Object args_;
    std::optional<bool> is_velmor_service_;
    std::string processowner_ = "root";
    std::optional<std::string> service_;
    std::optional<std::string> service_binary_;
    std::optional<int> suspend_time_;
    std::optional<bool> is_configured_;
    std::optional<std::string> not_configured_reason_;
    std::optional<bool> is_enabled_;
    bool has_single_pid_ = true;
    std::shared_ptr<Logger> logger_;
    std::optional<std::unique_ptr<Rekindle::Lock>> lock_;
    std::optional<std::string> service_argv_action_;
    std::unique_ptr<Manager::Backend> service_manager_;
    std::optional<std::string> service_name_;
    std::optional<std::string> service_status_;
    std::optional<bool> can_check_service_status_;
    std::optional<std::vector<std::string>> doomed_rules_;
    std::optional<bool> graceful_by_default_;
    std::optional<bool> call_with_force_;
    std::optional<bool> block_fresh_install_;
    std::optional<std::string> pidfile_;
    std::optional<std::string> pid_exe_;
    std::optional<std::vector<int>> ports_;
    std::optional<std::vector<std::string>> restart_args_;
    std::optional<std::string> service_override_;
    std::optional<std::vector<std::string>> service_package_;
    std::optional<std::string> service_to_suspend_;
    std::optional<std::vector<std::string>> startup_args_;
    std::optional<std::vector<std::string>> shutdown_args_;
    std::optional<int> verbose_;
    std::optional<std::optional<int>> restart_attempts_;
    std::optional<std::optional<int>> current_restart_attempt_;
    std::optional<bool> support_reload_;
    std::optional<std::string> command_line_regex_;
    std::optional<int> startup_timeout_;
    Value* vlconf_ = nullptr;
    std::optional<bool> pretend_not_called_from_restart_;
    pid_t pid_;
    std::optional<bool> disable_output_partial_;
    bool is_generic_service_ = false;

  protected:
    /// Last status text (status, check_with_message).
    std::string _last_status;
    /// Depth of restart() calls in progress on this object.
    int restart_depth_ = 0;
    bool reload_found_down_ = false;
    /// Set by start() around its status wait: the wait then ends as soon as
    /// the start's failure is known.
    bool start_wait_ = false;
    /// Set once the roles allowed the service (the slot `_verify_role`).
    bool _verify_role_ = false;
};

}  // namespace Velmor::ServiceManager

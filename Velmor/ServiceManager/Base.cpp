#include "Velmor/ServiceManager/Base.hpp"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include <limits>

#include <fmt/format.h>

#include "Velmor/Binaries.hpp"
#include "Velmor/Config/LoadVlConf.hpp"
#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Exception.hpp"
#include "Velmor/OS.hpp"
#include "Velmor/Local.hpp"
#include "Velmor/Logger.hpp"
#include "Velmor/Output.hpp"
#include "Velmor/Regex.hpp"
#include "Velmor/Rekindle.hpp"
#include "Velmor/Rekindle/Systemd.hpp"
#include "Velmor/detail/Number.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/Server/Type/Profile/Roles.hpp"
#include "Velmor/ServiceManager/Manager/Initd.hpp"
#include "Velmor/ServiceManager/Manager/Systemd.hpp"
#include "Velmor/Services/Enabled.hpp"
#include "Velmor/TimeHiRes.hpp"

namespace Velmor::ServiceManager {

namespace {

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::vector<std::string> text_list(const Value& v) {
    std::vector<std::string> out;
    if (v.is_array()) {
        for (const auto& item : v.as_array()) out.push_back(item.to_string());
    } else if (!v.is_null()) {
        out.push_back(v.to_string());
    }
    return out;
}

std::vector<int> int_list(const Value& v) {
    std::vector<int> out;
    if (v.is_array()) {
        for (const auto& item : v.as_array()) out.push_back(static_cast<int>(item.to_int()));
    } else if (!v.is_null()) {
        out.push_back(static_cast<int>(v.to_int()));
    }
    return out;
}

std::optional<int> optional_int(const Value& v) {
    if (v.is_null()) return std::nullopt;
    return static_cast<int>(v.to_int());
}

Object to_object(const Options& args) {
    Object map;
    for (const auto& [name, value] : args) map[name] = value;
    return map;
}

// The time of the first debug line of the process: every object measures
// from it.
std::optional<double>& debug_start() {
    static std::optional<double> start;
    return start;
}

bool parent_is_init() { return ::getppid() == 1; }

}  // namespace

Base::Base(const Options& args) : Base(to_object(args)) {}

Base::Base(const Object& args) : args_(args), pid_(::getpid()) { take_arguments(); }

Base::~Base() {
    // The slot itself: a lock that was never built is not built now.  A
    // forked child's copy releases nothing.
    if (::getpid() == pid_ && lock_ && *lock_) (*lock_)->release();
}

// Values are taken for attribute names only; other names are ignored.
void Base::take_arguments() {
    auto arg = [this](std::string_view name) -> const Value* {
        auto it = args_.find(name);
        return it == args_.end() ? nullptr : &it->second;
    };
    auto text = [&](std::string_view name, std::optional<std::string>& slot) {
        if (const Value* v = arg(name)) slot = v->to_string();
    };
    auto flag = [&](std::string_view name, std::optional<bool>& slot) {
        if (const Value* v = arg(name)) slot = is_true(*v);
    };
    auto number = [&](std::string_view name, std::optional<int>& slot) {
        if (const Value* v = arg(name)) slot = static_cast<int>(v->to_int());
    };
    auto texts = [&](std::string_view name, std::optional<std::vector<std::string>>& slot) {
        if (const Value* v = arg(name)) slot = text_list(*v);
    };
    flag("is_velmor_service", is_velmor_service_);
    if (const Value* v = arg("processowner")) processowner_ = v->to_string();
    text("service", service_);
    text("service_binary", service_binary_);
    number("suspend_time", suspend_time_);
    flag("is_configured", is_configured_);
    text("not_configured_reason", not_configured_reason_);
    flag("is_enabled", is_enabled_);
    if (const Value* v = arg("has_single_pid")) has_single_pid_ = is_true(*v);
    text("service_argv_action", service_argv_action_);
    text("service_name", service_name_);
    if (const Value* v = arg("service_status")) {
        if (!v->is_null()) service_status_ = v->to_string();
    }
    flag("can_check_service_status", can_check_service_status_);
    texts("doomed_rules", doomed_rules_);
    flag("graceful_by_default", graceful_by_default_);
    flag("call_with_force", call_with_force_);
    flag("block_fresh_install", block_fresh_install_);
    text("pidfile", pidfile_);
    text("pid_exe", pid_exe_);
    if (const Value* v = arg("ports")) ports_ = int_list(*v);
    texts("restart_args", restart_args_);
    text("service_override", service_override_);
    texts("service_package", service_package_);
    text("service_to_suspend", service_to_suspend_);
    texts("startup_args", startup_args_);
    texts("shutdown_args", shutdown_args_);
    number("verbose", verbose_);
    if (const Value* v = arg("restart_attempts")) restart_attempts_ = optional_int(*v);
    if (const Value* v = arg("current_restart_attempt")) current_restart_attempt_ = optional_int(*v);
    flag("support_reload", support_reload_);
    text("command_line_regex", command_line_regex_);
    number("startup_timeout", startup_timeout_);
    flag("_pretend_not_called_from_restart", pretend_not_called_from_restart_);
    flag("disable_output_partial", disable_output_partial_);
    if (const Value* v = arg(GENERIC_FLAG)) is_generic_service_ = is_true(*v);
}

void Base::BUILD() {
    debug({fmt::format("Building the service object of “{}”.", service())});
    Rekindle::setuppath();
    (void)lock();
}

bool Base::can(std::string_view method) const {
    if (method.substr(0, CUSTOM_ACTION_PREFIX.size()) == CUSTOM_ACTION_PREFIX) {
        const auto& actions = custom_actions();
        return actions.find(method.substr(CUSTOM_ACTION_PREFIX.size())) != actions.end();
    }
    static constexpr std::string_view own[] = {"run_from_argv", "status", "get_status_string", "check_sanity",
                                               "service_argv_action", "verbose", "service", "service_name",
                                               "service_status", "service_manager"};
    for (auto name : own) {
        if (method == name) return true;
    }
    return false;
}

const Base::CustomActionMap& Base::custom_actions() const {
    static const CustomActionMap none;
    return none;
}

void Base::call_custom_action(std::string_view word) {
    const auto& actions = custom_actions();
    auto it = actions.find(word);
    if (it == actions.end()) {
        throw PlainError(fmt::format("The class “{}” has no action “{}”.", class_name(), word));
    }
    it->second(*this);
}

// ---- attributes --------------------------------------------------------

bool Base::is_velmor_service() { return fill(is_velmor_service_, [this] { return _build_is_velmor_service(); }); }

const std::string& Base::service() { return fill(service_, [this] { return _build_service(); }); }
void Base::service(std::string v) { service_ = std::move(v); }
std::string Base::_build_service() {
    static const Regex& re = Regex::cached(R"(^Velmor::ServiceManager::Services::(.+)$)");
    auto m = re.match(class_name());
    return m ? lower(m->str(1)) : std::string();
}

const std::string& Base::service_binary() { return fill(service_binary_, [this] { return _build_service_binary(); }); }
void Base::service_binary(std::string v) { service_binary_ = std::move(v); }
std::string Base::_build_service_binary() {
    return Binaries::find(lower(service())).value_or(std::string());
}

int Base::suspend_time() { return fill(suspend_time_, [this] { return _build_suspend_time(); }); }
void Base::suspend_time(int v) { suspend_time_ = v; }

bool Base::is_configured() { return fill(is_configured_, [this] { return _build_is_configured(); }); }
void Base::is_configured(bool v) { is_configured_ = v; }
const std::string& Base::not_configured_reason() {
    return fill(not_configured_reason_, [this] { return _build_not_configured_reason(); });
}
void Base::not_configured_reason(std::string v) { not_configured_reason_ = std::move(v); }

bool Base::is_enabled() { return fill(is_enabled_, [this] { return _build_is_enabled(); }); }
void Base::is_enabled(bool v) { is_enabled_ = v; }
bool Base::_build_is_enabled() { return Services::Enabled::is_enabled(service()) != 0; }

Rekindle::Lock* Base::lock() { return fill(lock_, [this] { return _build_lock(); }).get(); }
void Base::lock(std::unique_ptr<Rekindle::Lock> v) { lock_ = std::move(v); }
std::unique_ptr<Rekindle::Lock> Base::_build_lock() {
    // systemd runs the unit's commands itself: a start or stop command must
    // never wait for an invocation that is itself waiting for systemd.
    if (parent_is_init() || ::geteuid() != 0) return nullptr;
    const std::string& name = service();
    return std::make_unique<Rekindle::Lock>(name.empty() ? std::string(DEFAULT_LOCK_NAME) : name);
}

const std::string& Base::service_argv_action() {
    return fill(service_argv_action_, [this] { return _build_service_argv_action(); });
}
void Base::service_argv_action(std::string v) { service_argv_action_ = std::move(v); }

Manager::Backend& Base::service_manager() {
    if (!service_manager_) service_manager_ = _build_service_manager();
    return *service_manager_;
}

std::unique_ptr<Manager::Backend> Base::_build_service_manager() {
    const std::string& name = service_name();
    if (Rekindle::has_process_arg(FORCE_INITD_WORD) || parent_is_init()) {
        return std::make_unique<Manager::Initd>(
            Manager::Initd::Options{.service = name, .this_process_was_executed_by_systemd = true});
    }
    const std::string unit = _get_systemd_name(name);
    if (auto props = Rekindle::Systemd::has_service_via_systemd(unit)) {
        return std::make_unique<Manager::Systemd>(
            Manager::Systemd::Options{.service = unit, .service_via_systemd = std::move(*props)});
    }
    const char* installing = std::getenv("VELMOR_BASE_INSTALL");
    if (OS::is_systemd() && !is_true(Value(installing ? installing : ""))) {
        log_warn(fmt::format("The service “{}” has no systemd unit; it is driven through its init script.", name));
    }
    return std::make_unique<Manager::Initd>(Manager::Initd::Options{.service = name});
}

const std::string& Base::service_name() {
    return fill(service_name_, [this] { return service_override().empty() ? service() : service_override(); });
}

bool Base::can_check_service_status() {
    return fill(can_check_service_status_, [this] { return _build_can_check_service_status(); });
}
void Base::can_check_service_status(bool v) { can_check_service_status_ = v; }

const std::vector<std::string>& Base::doomed_rules() { return fill(doomed_rules_, [this] { return _build_doomed_rules(); }); }
void Base::doomed_rules(std::vector<std::string> v) { doomed_rules_ = std::move(v); }

bool Base::graceful_by_default() { return fill(graceful_by_default_, [this] { return _build_graceful_by_default(); }); }
void Base::graceful_by_default(bool v) { graceful_by_default_ = v; }
bool Base::call_with_force() { return fill(call_with_force_, [this] { return _build_call_with_force(); }); }
void Base::call_with_force(bool v) { call_with_force_ = v; }
bool Base::block_fresh_install() { return fill(block_fresh_install_, [this] { return _build_block_fresh_install(); }); }
void Base::block_fresh_install(bool v) { block_fresh_install_ = v; }

const std::string& Base::pidfile() { return fill(pidfile_, [this] { return _build_pidfile(); }); }
void Base::pidfile(std::string v) { pidfile_ = std::move(v); }
const std::string& Base::pid_exe() { return fill(pid_exe_, [this] { return _build_pid_exe(); }); }
void Base::pid_exe(std::string v) { pid_exe_ = std::move(v); }

const std::vector<int>& Base::ports() { return fill(ports_, [this] { return _build_ports(); }); }
void Base::ports(std::vector<int> v) { ports_ = std::move(v); }
const std::vector<std::string>& Base::restart_args() { return fill(restart_args_, [this] { return _build_restart_args(); }); }
void Base::restart_args(std::vector<std::string> v) { restart_args_ = std::move(v); }
const std::string& Base::service_override() {
    return fill(service_override_, [this] { return _build_service_override(); });
}
void Base::service_override(std::string v) { service_override_ = std::move(v); }
const std::vector<std::string>& Base::service_package() {
    return fill(service_package_, [this] { return _build_service_package(); });
}
void Base::service_package(std::vector<std::string> v) { service_package_ = std::move(v); }
const std::string& Base::service_to_suspend() {
    return fill(service_to_suspend_, [this] { return _build_service_to_suspend(); });
}
void Base::service_to_suspend(std::string v) { service_to_suspend_ = std::move(v); }
const std::vector<std::string>& Base::startup_args() { return fill(startup_args_, [this] { return _build_startup_args(); }); }
void Base::startup_args(std::vector<std::string> v) { startup_args_ = std::move(v); }
const std::vector<std::string>& Base::shutdown_args() {
    return fill(shutdown_args_, [this] { return _build_shutdown_args(); });
}
void Base::shutdown_args(std::vector<std::string> v) { shutdown_args_ = std::move(v); }

int Base::verbose() { return fill(verbose_, [this] { return _build_verbose(); }); }
void Base::verbose(int v) { verbose_ = v; }
const std::optional<int>& Base::restart_attempts() {
    return fill(restart_attempts_, [this] { return _build_restart_attempts(); });
}
void Base::restart_attempts(std::optional<int> v) { restart_attempts_ = v; }
const std::optional<int>& Base::current_restart_attempt() {
    return fill(current_restart_attempt_, [this] { return _build_current_restart_attempt(); });
}
void Base::current_restart_attempt(std::optional<int> v) { current_restart_attempt_ = v; }

bool Base::support_reload() { return fill(support_reload_, [this] { return _build_support_reload(); }); }
const std::string& Base::command_line_regex() {
    return fill(command_line_regex_, [this] { return _build_command_line_regex(); });
}
int Base::startup_timeout() { return fill(startup_timeout_, [this] { return _build_startup_timeout(); }); }

Value& Base::vlconf() {
    if (!vlconf_) vlconf_ = &Config::LoadVlConf::loadvlconf_not_copy();
    return *vlconf_;
}

bool Base::_pretend_not_called_from_restart() {
    return fill(pretend_not_called_from_restart_, [] { return false; });
}
void Base::_pretend_not_called_from_restart(bool v) { pretend_not_called_from_restart_ = v; }
bool Base::disable_output_partial() {
    return fill(disable_output_partial_, [this] { return _build_disable_output_partial(); });
}
void Base::disable_output_partial(bool v) { disable_output_partial_ = v; }

std::string Base::_get_systemd_name(const std::string& name) {
    const auto& map = OS::systemd_service_name_map();
    auto it = map.find(name);
    if (it != map.end() && is_true(Value(it->second))) return it->second;
    return name;
}

// ---- reporting ---------------------------------------------------------

void Base::output(const std::string& text) {
    if (output_obj) output_obj->out(text, Output::SOURCE_LOCAL, Output::COMPLETE_MESSAGE);
}

void Base::output_partial(const std::string& text) {
    if (disable_output_partial()) return;
    if (output_obj) output_obj->out(text, Output::SOURCE_LOCAL, Output::PARTIAL_MESSAGE);
}

bool Base::is_debug_enabled() { return verbose() == 2; }

void Base::debug(const std::vector<std::string>& items) {
    if (!is_debug_enabled()) return;
    auto& start = debug_start();
    if (!start) start = TimeHiRes::time();
    std::string line = fmt::format("[+{:.3f}s]", TimeHiRes::time() - *start);
    for (const auto& item : items) line += " " + item;
    log_info(line);
}

void Base::info(const std::vector<std::string>& items) {
    if (verbose() == 2) return debug(items);
    log_info(fmt::format("{}", fmt::join(items, " ")));
}

void Base::warn(const std::vector<std::string>& items) {
    if (verbose() == 2) return debug(items);
    log_warn(fmt::format("{}", fmt::join(items, " ")));
}

Logger& Base::logger() {
    if (!logger_) logger_ = Logger::create();
    return *logger_;
}

void Base::log_info(const std::string& line) { logger().info(line); }
void Base::log_warn(const std::string& line) { logger().warn(line); }

// ---- exceptions --------------------------------------------------------

Object Base::_exception_params() { return Object{{"service", service()}}; }

namespace {

[[noreturn]] void throw_service_exception(std::string_view type, Object params) {
    ErrnoGuard keep;
    throw Exception::create(std::string("Services::") + std::string(type), std::move(params));
}

}  // namespace

void Base::_generate_start_exception(Object params) { throw_service_exception("StartFailed", std::move(params)); }
void Base::_generate_restart_exception(Object params) { throw_service_exception("RestartFailed", std::move(params)); }
void Base::_generate_reload_exception(Object params) { throw_service_exception("ReloadFailed", std::move(params)); }
void Base::_generate_is_down_exception(Object params) {
    // A down service is an expected answer, not a fault: no back-trace.
    auto suppressor = Exception::get_stack_trace_suppressor();
    throw_service_exception("ServiceDown", std::move(params));
}
void Base::_generate_disabled_exception(Object params) { throw_service_exception("Disabled", std::move(params)); }
void Base::_generate_not_configured_exception(Object params) {
    params["reason"] = not_configured_reason();
    throw_service_exception("NotConfigured", std::move(params));
}
void Base::_generate_not_installed_exception(Object params) {
    throw_service_exception("NotInstalled", std::move(params));
}
void Base::_generate_binary_not_found_exception(Object params, const std::string& binary, const std::string& error) {
    params["exe"] = binary;
    params["error_text"] = error;
    throw_service_exception("BinaryNotFound", std::move(params));
}
void Base::_generate_stop_exception(Object params) { throw_service_exception("StopFailed", std::move(params)); }
Exception Base::_no_roles_exception() {
    ErrnoGuard keep;
    return Exception::create("Services::RoleNotAllowed", Object{{"service_name", service_name()}});
}

}  // namespace Velmor::ServiceManager

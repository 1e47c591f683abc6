#include "Velmor/Binaries/Cmd.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "Velmor/ChildErrorStringifier.hpp"
#include "Velmor/Exception.hpp"
#include "Velmor/Fuser.hpp"
#include "Velmor/IOCallbackWriteLine.hpp"
#include "Velmor/Logger.hpp"
#include "Velmor/OS.hpp"
#include "Velmor/TimeHiRes.hpp"
#include "Velmor/detail/Deadline.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/detail/Random.hpp"
#include "Velmor/detail/Warn.hpp"

namespace Velmor::Binaries {

namespace {

void sleep_randomly() {
    TimeHiRes::sleep((100 + static_cast<double>(detail::random_below(50))) / 1000);
}

bool root_owned_not_shared(const struct stat& st) { return st.st_uid == 0 && (st.st_mode & 022) == 0; }

}  // namespace

detail::Deadline Cmd::lock_deadline() {
    const detail::Deadline own = detail::Deadline::after(lock_timeout());
    // A check that must end in time waits for locks no longer than it runs.
    if (RUN_DEADLINE && RUN_DEADLINE->left().value_or(lock_timeout()) < own.left().value_or(0)) return *RUN_DEADLINE;
    return own;
}

bool Cmd::product_installing() {
    const char* v = std::getenv("VELMOR_BASE_INSTALL");
    return v && *v && std::string_view(v) != "0";
}

Cmd::Cmd() = default;
Cmd::Cmd(Options options) : options_(std::move(options)) {}
Cmd::~Cmd() = default;

std::string Cmd::bin_path() const {
    throw PlainError("The tool class " + class_name() + " must name its program.");
}

const std::string& Cmd::bin() {
    if (!options_.bin) {
        const std::string p = bin_path();
        if (p.empty()) throw PlainError("The tool class " + class_name() + " names no program.");
        options_.bin = p;
    }
    if (::access(options_.bin->c_str(), X_OK) != 0) throw PlainError("The program “" + *options_.bin + "” cannot be run.");
    return *options_.bin;
}

double Cmd::lock_timeout() {
    // 0 is "not set", as an unset option: never "no time to wait at all".
    if (!options_.lock_timeout || *options_.lock_timeout <= 0)
        options_.lock_timeout = product_installing() ? DEFAULT_LOCK_TIMEOUT_FRESH_INSTALL : DEFAULT_LOCK_TIMEOUT;
    return *options_.lock_timeout;
}

std::vector<std::string> Cmd::special_lang_env_vars() {
    return {"LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_CTYPE"};
}

std::string status_text(int status) {
    if (status < 0) return "not started";
    return ChildErrorStringifier(status).terse_autopsy();
}

Cmd::EnvList Cmd::_setenv() const {
    EnvList env;
    const std::string l = lang();
    for (const auto& name : special_lang_env_vars()) env.emplace_back(name, l);
    const char* py = std::getenv("PYTHONIOENCODING");
    env.emplace_back("PYTHONIOENCODING", py && *py && std::string_view(py) != "0" ? py : "utf-8");
    env.emplace_back("DEBIAN_FRONTEND", "noninteractive");
    return env;
}

namespace {

// A pseudo-terminal whose far end becomes the tool's standard input: some
// versions of the RPM tool hang or fail without a terminal.  Empty when
// none can be made.
struct Pty {
    detail::UniqueFd master, slave;
};

Pty open_pty() {
    Pty p;
    p.master = detail::UniqueFd(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!p.master || ::grantpt(p.master.get()) != 0 || ::unlockpt(p.master.get()) != 0) return {};
    char name[128];
    if (::ptsname_r(p.master.get(), name, sizeof name) != 0) return {};
    p.slave = detail::UniqueFd(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!p.slave) return {};
    return p;
}

}  // namespace

SafeRun::Object Cmd::run(RunOptions o) {
    SafeRun::Object::Options ro;
    ro.program = bin();
    ro.args = o.args;
    ro.stdin = std::move(o.stdin);
    Pty pty;
    if (::geteuid() == 0 && ro.program.ends_with("bin/rpm") && OS::retry_rpm_cmd_no_tty_hack()) {
        pty = open_pty();
        if (pty.slave)
            ro.stdin = SafeRun::Fd{pty.slave.get()};
        else
            ro.stdin = {};
    }
    ro.stdout = o.stdout;
    ro.stderr = o.stderr;
    ro.timeout = o.timeout;
    ro.read_timeout = o.read_timeout;
    if (RUN_DEADLINE) {
        const double left = RUN_DEADLINE->left().value_or(SafeRun::Object::DEFAULT_TIMEOUT);
        if (left <= 0) throw PlainError("The time limit of “" + ro.program + "” has passed.");
        const double own = ro.timeout.value_or(SafeRun::Object::DEFAULT_TIMEOUT);
        ro.timeout = own > 0 ? std::min(own, left) : left;
    }
    ro.env = _setenv();
    const detail::UniqueFd lock = get_lock_for_cmd(o.logger, o.args);
    if (o.die_on_error) return SafeRun::Object::new_or_die(std::move(ro));
    return SafeRun::Object(std::move(ro));
}

SafeRun::Object Cmd::run_or_die(const std::vector<std::string>& args) {
    return run({.args = args, .die_on_error = true});
}

ToolResult Cmd::_cmd_with_logger(bool with_timeout, Logger* logger, const std::vector<std::string>& args) {
    std::string output;
    IOCallbackWriteLine lines([&](std::string_view line) {
        if (line.empty()) return;
        output += line;
        if (logger) logger->info(line);
    });
    RunOptions o{.args = args, .logger = logger, .stdout = &lines, .stderr = &lines};
    if (!with_timeout) {
        o.timeout = 0;
        o.read_timeout = 0;
    }
    SafeRun::Object r = run(std::move(o));
    lines.clear();
    const int status = r.CHILD_ERROR().value_or(-1);
    if (logger && status != 0) logger->warning(r.autopsy().value_or("") + "\n" + output);
    return {output, status};
}

ToolResult Cmd::cmd(const std::vector<std::string>& args) { return _cmd_with_logger(true, nullptr, args); }
ToolResult Cmd::cmd_with_logger(Logger* logger, const std::vector<std::string>& args) {
    return _cmd_with_logger(true, logger, args);
}
ToolResult Cmd::cmd_with_logger_no_timeout(Logger* logger, const std::vector<std::string>& args) {
    return _cmd_with_logger(false, logger, args);
}

ToolResult Cmd::cmd_but_warn_on_fail(const std::vector<std::string>& args) {
    ToolResult r = cmd(args);
    if (r.status != 0)
        detail::warn(fmt::format("The command “{} {}” failed with status {}: {}", bin(), fmt::join(args, " "),
                                 r.status, r.output));
    return r;
}

detail::UniqueFd Cmd::get_lock_for_cmd(Logger* logger, const std::vector<std::string>& args) {
    if (!needs_lock(args)) return {};
    detail::UniqueFd lock = hold_lock(logger, args);
    wait_for_locks(logger);
    return lock;
}

detail::UniqueFd Cmd::hold_lock(Logger* logger, const std::vector<std::string>& args) {
    const auto name = lock_to_hold();
    if (!name) return {};
    if (name->find('/') != std::string::npos) throw PlainError("The lock name “" + *name + "” may not hold a slash.");
    ::mkdir(_DIR_PATH.c_str(), 0700);
    // Anyone who could write there could take or fake the lock.
    detail::UniqueFd dir(::open(_DIR_PATH.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st{};
    if (!dir || ::fstat(dir.get(), &st) != 0 || !root_owned_not_shared(st))
        throw PlainError("The lock directory “" + _DIR_PATH + "” is missing or not the superuser’s own.");
    const std::string path = _DIR_PATH + "/" + *name;
    detail::UniqueFd fd(::openat(dir.get(), name->c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || !root_owned_not_shared(st))
        throw PlainError("The lock file “" + path + "” cannot be used.");
    const detail::Deadline deadline = lock_deadline();
    long failures = 0;
    while (!deadline.passed()) {
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return fd;
        if (logger) {
            if (failures == 0) logger->info(fmt::format("Waiting for the lock of “{} {}”.", bin(), fmt::join(args, " ")));
            if (++failures % 40 == 0) logger->info("Still waiting for the lock of “" + bin() + "”.");
        }
        sleep_randomly();
    }
    const std::string message = "The lock of “" + bin() + "” was not free in time.";
    if (logger) logger->error(message);
    throw PlainError(message);
}

int Cmd::wait_for_locks(Logger* logger) {
    const auto files = locks_to_wait_for();
    if (files.empty()) return 1;
    const detail::Deadline deadline = lock_deadline();
    long polls = 0;
    while (!deadline.passed()) {
        const auto held = Fuser::check(files);
        if (held.empty()) return 1;
        if (logger && polls++ % 40 == 0)
            logger->info(fmt::format("{} lock files of the package system are in use; “{}” waits.", held.size(), bin()));
        sleep_randomly();
    }
    throw PlainError("The package system’s lock files stayed in use; “" + bin() + "” did not run.");
}

}  // namespace Velmor::Binaries

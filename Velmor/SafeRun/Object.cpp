#include "Velmor/SafeRun/Object.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <fmt/format.h>

#include "Velmor/AccessIds/ReducedPrivileges.hpp"
#include "Velmor/Carp.hpp"
#include "Velmor/AccessIds/SetUids.hpp"
#include "Velmor/Env.hpp"
#include "Velmor/Kill/Single.hpp"
#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/ForkAsync.hpp"
#include "Velmor/PwCache.hpp"
#include "Velmor/ReadMultipleFH.hpp"
#include "Velmor/detail/Signal.hpp"
#include "Velmor/detail/Spawn.hpp"
#include "Velmor/detail/UniqueFd.hpp"
#include "Velmor/detail/Child.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/Sys/Setsid/Fast.hpp"
#include "Velmor/detail/Io.hpp"

extern char** environ;

namespace Velmor::SafeRun {

namespace {

using detail::UniqueFd;

constexpr const char* NULL_DEVICE = "/dev/null";
constexpr const char* TMP_SUFFIX = "/tmp";


struct Identity {
    std::string user;
    std::string home;
};

// USER and HOME from the options, the missing ones from the password entry
// of the effective user ID.
Identity resolve_identity(std::optional<std::string> user, std::optional<std::string> home) {
    if (!user || !home) {
        if (const auto pw = PwCache::getpwuid_noshadow(::geteuid())) {
            if (!user) user = pw->name();
            if (!home) home = pw->dir();
        }
    }
    if (!user || !home)
        throw PlainError(fmt::format("The system could not find the user name and home directory of the user ID {}.",
                                     ::geteuid()));
    return {*user, *home};
}

std::vector<std::string> reduced_env(const Identity& id) {
    std::vector<std::string> env;
    // The safe list of Velmor::Env; HOME and USER are always set for the
    // child, TMP and TEMP are kept when set.
    for (const auto& name : Velmor::Env::safe_env_var_names()) {
        if (const char* v = ::getenv(name.c_str())) env.push_back(name + "=" + v);
    }
    env.push_back("HOME=" + id.home);
    env.push_back("USER=" + id.user);
    if (!::getenv("TMP")) {
        env.push_back("TMP=" + id.home + TMP_SUFFIX);
        env.push_back("TEMP=" + id.home + TMP_SUFFIX);
    }
    return env;
}

[[noreturn]] void die_errno(const std::string& what, int error) {
    throw PlainError(fmt::format("{}: {}", what, errno_text(error)));
}

// One output stream: what the child writes to and, for a pipe, the
// parent's read end.
struct Stream {
    int child_fd = -1;     // the descriptor the child gets
    detail::UniqueFd owned_child;  // our copy of it, closed once the child runs
    detail::UniqueFd read;         // the parent's end of a pipe
    bool piped = false;
    bool captured = false;
    Quill::IO::Callback::Write* handle = nullptr;
};

void wire_output(const Output& target, const char* name, Stream& s, const Stream* merged_with) {
    if (!std::holds_alternative<Fd>(target)) {
        if (auto* h = std::get_if<Quill::IO::Callback::Write*>(&target)) {
            if (*h == nullptr) throw PlainError(fmt::format("The {} target must be a file handle.", name));
            s.handle = *h;
        } else {
            s.captured = true;
        }
        if (merged_with) {
            s.child_fd = merged_with->child_fd;
            return;
        }
        detail::Pipe p;
        if (!detail::make_pipe(p)) die_errno(fmt::format("The system failed to create a pipe for {}", name), errno);
        s.piped = true;
        s.read = std::move(p.read);
        s.owned_child = std::move(p.write);
        s.child_fd = s.owned_child.get();
        return;
    }
    const int fd = std::get<Fd>(target).fd;
    if (fd < 0) throw PlainError(fmt::format("The {} target must be an open file handle.", name));
    if (fd < 3) {
        // The child's 0-2 are rewired in order; a copy above 2 keeps the
        // caller's stream from being overwritten before it is duplicated.
        const int dup = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
        if (dup < 0) die_errno(fmt::format("The system failed to duplicate the handle for {}", name), errno);
        s.owned_child.reset(dup);
        s.child_fd = dup;
    } else {
        s.child_fd = fd;
    }
}

bool same_output(const Output& a, const Output& b) {
    if (auto* x = std::get_if<Fd>(&a)) {
        auto* y = std::get_if<Fd>(&b);
        return y && x->fd == y->fd;
    }
    if (auto* x = std::get_if<Quill::IO::Callback::Write*>(&a)) {
        auto* y = std::get_if<Quill::IO::Callback::Write*>(&b);
        return y && *x == *y;
    }
    return false;
}

std::string joined(const std::string& program, const std::vector<std::string>& args) {
    if (args.empty()) return program;
    return fmt::format("{} {}", program, fmt::join(args, " "));
}

// The input feed of the reader for a text or a stream.
std::function<bool(std::string&)> input_source(const Input& in, const std::string& cmd) {
    if (const auto* t = std::get_if<std::string>(&in)) {
        return [t, sent = false](std::string& chunk) mutable {
            if (sent) return false;
            sent = true;
            chunk = *t;
            return true;
        };
    }
    std::istream* is = std::get<std::istream*>(in);
    return [is, cmd](std::string& chunk) {
        if (is == nullptr) return false;
        chunk.resize(Object::CHUNK);
        is->read(chunk.data(), static_cast<std::streamsize>(Object::CHUNK));
        chunk.resize(static_cast<std::size_t>(is->gcount()));
        if (is->bad()) {
            const int e = errno;
            throw Exception::create("Commands::InputReadFailed",
                                    "The system failed to read [_1] bytes of input for “[_2]” because of an error: [_3]",
                                    Array{static_cast<unsigned long>(Object::CHUNK), cmd, errno_text(e)},
                                    Velmor::Object{{"error", e}});
        }
        return !chunk.empty();
    };
}

// 1. Validation: the program and the time-outs (overall, without output).
std::pair<double, double> validated_timeouts(const Object::Options& o) {
    if (o.program.empty()) throw PlainError("The program to run is missing.");
    const double timeout = o.timeout.value_or(Object::DEFAULT_TIMEOUT);
    const double read_timeout = o.read_timeout.value_or(Object::DEFAULT_READ_TIMEOUT);
    if (!(timeout >= 0) || !(read_timeout >= 0))
        throw PlainError("The time-outs of a program run must be numbers of seconds, 0 or more.");
    if (o.program.find('/') != std::string::npos) {
        struct stat st;
        if (::stat(o.program.c_str(), &st) != 0) {
            throw Exception::create("Commands::NotExecutable", "The system cannot execute “[_1]” because [_2]: [_3]",
                                    Array{o.program, "it does not exist", "no file has that name"},
                                    Velmor::Object{{"program", o.program}});
        }
    }
    return {timeout, read_timeout};
}

// 2.-3. Output wiring; the same handle for both streams merges them.
// Returns true when standard error shares the pipe of standard output.
bool wire_outputs(const Object::Options& o, Stream& out, Stream& err) {
    const bool merged = !std::holds_alternative<std::monostate>(o.stdout) &&
                        !std::holds_alternative<std::monostate>(o.stderr) && same_output(o.stdout, o.stderr);
    wire_output(o.stdout, "standard output", out, nullptr);
    const bool err_uses_out_pipe = merged && out.piped;
    wire_output(o.stderr, "standard error", err, err_uses_out_pipe ? &out : nullptr);
    return err_uses_out_pipe;
}

// 4. Input wiring: the null device, the caller's descriptor, or a pipe.
struct ChildInput {
    int child_fd = -1;         // the descriptor the child gets as 0
    detail::UniqueFd owned;    // our copy of it, closed once the child runs
    detail::UniqueFd writer;   // the parent's end of the pipe
};

ChildInput wire_input(const Input& in) {
    ChildInput r;
    const auto* text = std::get_if<std::string>(&in);
    if (std::holds_alternative<std::monostate>(in) || (text && text->empty())) {
        r.owned.reset(::open(NULL_DEVICE, O_RDONLY | O_CLOEXEC));
        if (!r.owned) die_errno(fmt::format("The system failed to open “{}”", NULL_DEVICE), errno);
        r.child_fd = r.owned.get();
    } else if (const auto* fd = std::get_if<Fd>(&in)) {
        if (fd->fd < 0) throw PlainError("The standard input must be an open file handle.");
        r.child_fd = fd->fd;
    } else {
        detail::Pipe p;
        if (!detail::make_pipe(p)) die_errno("The system failed to create a pipe for standard input", errno);
        r.owned = std::move(p.read);
        r.writer = std::move(p.write);
        r.child_fd = r.owned.get();
    }
    return r;
}

// The steps of the forked child that can fail, in order; the child reports
// the one that failed and its error number to the parent.
enum class ChildStep : int { ClosePipes = 1, Streams, Privileges, BeforeExec, CloseOnExec, Exec };

struct ChildReport {
    int step = 0;
    int error = 0;
};

const char* child_step_text(int step) {
    switch (static_cast<ChildStep>(step)) {
        case ChildStep::ClosePipes: return "close the parent's ends of its pipes";
        case ChildStep::Streams: return "set up its standard streams";
        case ChildStep::Privileges: return "switch to the user it runs as";
        case ChildStep::BeforeExec: return "run the code given to run before the program";
        case ChildStep::CloseOnExec: return "close the descriptors the program must not get";
        case ChildStep::Exec: break;
    }
    return "execute the program";
}

// Everything the forked child needs, made before the fork: between the fork
// and the exec the child makes async-signal-safe calls only (no allocation,
// no throw, no change of the environment), apart from the caller's own
// before-exec code.
struct ExecPlan {
    std::vector<std::string> paths;  // the program's paths to try, in order
    std::vector<std::string> env;
    std::vector<char*> path_ptrs, argv, envp;
    std::string lost_report;         // for standard error when the report cannot be sent
    uid_t uid = 0;
    gid_t gid = 0;
};

// The paths a PATH search tries, in order: the program itself when it
// names a path, else each directory of PATH (the system's default path
// when PATH is unset; an empty entry is the current directory).  No shell
// ever runs a file that is no program.
std::vector<std::string> exec_paths(const std::string& program) {
    if (program.find('/') != std::string::npos) return {program};
    const char* path = ::getenv("PATH");
    std::vector<std::string> out;
    std::string_view rest = path ? path : "/bin:/usr/bin";
    for (;;) {
        const auto colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        out.push_back(dir.empty() ? program : fmt::format("{}/{}", dir, program));
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return out;
}

// The environment of the program on the fork path: the safe variables (all
// of them with keep_env), then HOME, USER, TMP and TEMP, each where unset.
std::vector<std::string> fork_path_env(const Identity& id, bool keep_env) {
    std::vector<std::string> env;
    if (keep_env) {
        for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
    } else {
        for (const auto& name : Velmor::Env::safe_env_var_names()) {
            if (const char* v = ::getenv(name.c_str())) env.push_back(name + "=" + v);
        }
    }
    const auto set_unless_set = [&env](std::string_view name, const std::string& value) {
        for (const auto& entry : env) {
            if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=')
                return;
        }
        env.push_back(fmt::format("{}={}", name, value));
    };
    set_unless_set("HOME", id.home);
    set_unless_set("USER", id.user);
    set_unless_set("TMP", id.home + TMP_SUFFIX);
    set_unless_set("TEMP", id.home + TMP_SUFFIX);
    return env;
}

// The caller's own variables on top of the environment made for the child.
void add_env(std::vector<std::string>& env, const std::vector<std::pair<std::string, std::string>>& extra) {
    for (const auto& entry_pair : extra) {
        const std::string& name = entry_pair.first;  // (clang 14 cannot capture a structured binding)
        const std::string& value = entry_pair.second;
        std::erase_if(env, [&name](const std::string& entry) {
            return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=';
        });
        env.push_back(name + "=" + value);
    }
}

std::vector<char*> c_pointers(std::vector<std::string>& items) {
    std::vector<char*> out;
    out.reserve(items.size() + 1);
    for (auto& item : items) out.push_back(item.data());
    out.push_back(nullptr);
    return out;
}

ExecPlan make_exec_plan(const Object::Options& o, std::vector<std::string>& argv) {
    ExecPlan plan;
    plan.paths = exec_paths(o.program);
    plan.env = fork_path_env(resolve_identity(o.user, o.homedir), o.keep_env);
    add_env(plan.env, o.env);
    plan.path_ptrs = c_pointers(plan.paths);
    plan.argv = c_pointers(argv);
    plan.envp = c_pointers(plan.env);
    plan.lost_report = fmt::format("The system failed to start “{}”, and the child could not say why.\n", o.program);
    plan.uid = ::geteuid();
    plan.gid = ::getegid();
    return plan;
}

// The child's end when a step failed: the report to the parent, and the
// error number as exit status.  When the report cannot be sent, standard
// error says that the start failed.
[[noreturn]] void child_fails(int report_fd, const ExecPlan& plan, ChildStep step, int error) noexcept {
    const ChildReport report{static_cast<int>(step), error};
    const auto sent =
        detail::write_all(report_fd, std::string_view(reinterpret_cast<const char*>(&report), sizeof report));
    if (!sent.ok()) {
        [[maybe_unused]] const auto said = detail::write_all(STDERR_FILENO, plan.lost_report);
    }
    ::_exit(error > 0 && error < 256 ? error : 127);
}

// The forked child: its streams, its identity, the caller's code, then the
// program.  Never returns, never throws: a failed step is reported (above).
[[noreturn]] void run_forked_child(const Object::Options& o, const ExecPlan& plan, const int (&targets)[3],
                                   const int (&parent_ends)[3], int report_fd) noexcept {
    for (const int fd : parent_ends) {
        if (fd >= 0 && ::close(fd) != 0) child_fails(report_fd, plan, ChildStep::ClosePipes, errno);
    }
    if (const int error = detail::child_streams(targets[0], targets[1], targets[2]))
        child_fails(report_fd, plan, ChildStep::Streams, error);
    if (AccessIds::ReducedPrivileges::PRIVS_REDUCED) {
        if (!AccessIds::ReducedPrivileges::_restore_privileges(0, 0))
            child_fails(report_fd, plan, ChildStep::Privileges, errno);
        Sys::Setsid::Fast::fast_setsid();
        if (!AccessIds::SetUids::setuids(plan.uid, plan.gid)) child_fails(report_fd, plan, ChildStep::Privileges, errno);
    }
    if (o.before_exec) {
        try {
            o.before_exec();
        } catch (const ExitRequest& request) {
            ::_exit(request.status & 0xff);
        } catch (const std::exception& e) {
            const int error = errno;
            [[maybe_unused]] const auto said = detail::write_all(STDERR_FILENO, e.what());
            [[maybe_unused]] const auto end = detail::write_all(STDERR_FILENO, "\n");
            child_fails(report_fd, plan, ChildStep::BeforeExec, error);
        }
    }
    // Every descriptor above 2 close-on-exec (whatever the code before us
    // opened without it), the signals as a new program expects them.
    if (const int error = detail::child_clean(detail::mark_close_on_exec_above_2, -1))
        child_fails(report_fd, plan, ChildStep::CloseOnExec, error);
    // The PATH search of execvp(3), without its shell for files that are
    // no programs: a path the system cannot use is skipped, a refused one
    // remembered (EACCES when nothing else could run), any other error ends
    // the search.
    int error = ENOENT;
    bool refused = false;
    for (char* const* path = plan.path_ptrs.data(); *path; ++path) {
        ::execve(*path, plan.argv.data(), plan.envp.data());
        error = errno;
        if (error == EACCES) {
            refused = true;
            continue;
        }
        if (error == ENOENT || error == ENOTDIR || error == ESTALE || error == ENODEV || error == ETIMEDOUT) continue;
        child_fails(report_fd, plan, ChildStep::Exec, error);
    }
    child_fails(report_fd, plan, ChildStep::Exec, refused ? EACCES : error);
}

// 6.-8. Start on the fork path (code before the exec, reduced privileges):
// the child rewires its streams, restores its identity and executes the
// program; a failed step comes back through `report`.  Returns the child.
pid_t start_by_fork(const Object::Options& o, std::vector<std::string>& argv, const ChildInput& in,
                    const Stream& out, const Stream& err, detail::Pipe& report) {
    const ExecPlan plan = make_exec_plan(o, argv);
    if (!detail::make_pipe(report, O_NONBLOCK)) die_errno("The system failed to create a pipe for the start report", errno);
    const int report_fd = report.write.get();
    const int targets[3] = {in.child_fd, out.child_fd, err.child_fd};
    const int parent_ends[3] = {out.read.get(), err.read.get(), in.writer.get()};
    return ForkAsync::do_in_child([&] { run_forked_child(o, plan, targets, parent_ends, report_fd); });
}

// 6.-8. Start: posix_spawn, or a fork when code must run before the exec.
struct Started {
    pid_t pid = 0;                     // 0 when nothing was started
    int error = 0;                     // the error that kept the program from starting
    int step = 0;                      // fork path: the child's step that failed (ChildStep)
    detail::UniqueFd exec_error_read;  // fork path: the child's report, if any
};

Started start_child(const Object::Options& o, std::vector<std::string>& argv, const ChildInput& in,
                    const Stream& out, const Stream& err) {
    Started r;
    if (static_cast<bool>(o.before_exec) || AccessIds::ReducedPrivileges::PRIVS_REDUCED) {
        detail::Pipe report;
        r.pid = start_by_fork(o, argv, in, out, err, report);
        r.exec_error_read = std::move(report.read);
        return r;
    }
    std::vector<std::string> env;
    const bool own_env = !o.keep_env || !o.env.empty();
    if (!o.keep_env) {
        env = reduced_env(resolve_identity(o.user, o.homedir));
    } else if (own_env) {
        for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
    }
    add_env(env, o.env);
    const auto spawned = detail::spawn(o.program, argv, in.child_fd, out.child_fd, err.child_fd,
                                       own_env ? &env : nullptr);
    r.pid = spawned.pid;
    r.error = spawned.error;
    return r;
}

// 14. The child ended by itself: waited for, reaped here.
int reap(detail::ChildGuard& child) {
    const pid_t pid = child.pid();
    child.release();
    return detail::wait_child(pid, Kill::Single::safekill_single_pid);
}

// 11.-12. Input and output in one loop, under the time-outs: the caller's
// input writer first, then the reader over the output pipes and the input
// feed.  Returns the limit that expired, none when all output ended.
std::optional<double> exchange_io(const Object::Options& o, Stream& out, Stream& err, detail::UniqueFd& input_write,
                                  std::string* out_text, std::string* err_text, double timeout, double read_timeout,
                                  const std::function<int()>& fork_exec_error) {
    if (auto* writer = std::get_if<std::function<void(int)>>(&o.stdin)) {
        // A child that stops reading must show as EPIPE to the writer, not
        // end this process.
        detail::ScopedSignal no_sigpipe(SIGPIPE, SIG_IGN);
        (*writer)(input_write.get());
        input_write.reset();
    }
    ReadMultipleFH::Options ro{.timeout = timeout, .read_timeout = read_timeout};
    for (Stream* s : {&out, &err}) {
        if (!s->piped) continue;
        ReadMultipleFH::Target target = s->handle;
        if (s->captured) target = s == &out ? out_text : err_text;
        ro.filehandles.push_back({s->read.get(), target});
    }
    if (input_write) {
        const std::string cmd = joined(o.program, o.args);
        ReadMultipleFH::Input in{std::move(input_write), input_source(o.stdin, cmd), {}};
        in.on_write_error = [&fork_exec_error, cmd](int e, std::size_t unwritten) {
            // A program that never started reads nothing: that is reported
            // as its start failure, not as an input error.
            if (fork_exec_error() != 0) return;
            throw Exception::create("Commands::InputWriteFailed",
                                    "The system failed to send [_1] bytes of input to “[_2]” because of an error: [_3]",
                                    Array{static_cast<unsigned long>(unwritten), cmd, errno_text(e)},
                                    Velmor::Object{{"length", static_cast<unsigned long>(unwritten)}, {"error", e}});
        };
        ro.input = std::move(in);
    }
    if (ro.filehandles.empty() && !ro.input) return std::nullopt;
    ReadMultipleFH reader(std::move(ro));
    if (reader.did_finish()) return std::nullopt;
    return reader.timed_out();
}

}  // namespace

Object::Object(Options o) : _program(o.program), _args(o.args) {
    ErrnoGuard keep_errno;
    const auto [timeout, read_timeout] = validated_timeouts(o);
    _PROGRAM_NAME = o.program;
    Stream out, err;
    const bool err_uses_out_pipe = wire_outputs(o, out, err);
    ChildInput in = wire_input(o.stdin);

    // 5. The child-exit signal keeps its default for the whole run, so that
    // waitpid() sees the child.
    detail::ScopedSignal chld(SIGCHLD, SIG_DFL);
    const std::string exec_message = fmt::format("The system failed to execute “{}”", o.program);
    std::vector<std::string> argv{o.program};
    argv.insert(argv.end(), o.args.begin(), o.args.end());

    // 6.-8. Start.
    Started started = start_child(o, argv, in, out, err);
    detail::ChildGuard child(Kill::Single::safekill_single_pid);
    if (started.pid > 0) {
        _child_pid = started.pid;
        child.arm(started.pid);
    }
    // Has the forked child reported that the program did not start?
    const std::function<int()> fork_exec_error = [&]() -> int {
        if (started.exec_error_read) {
            ChildReport report;
            if (detail::read_some(started.exec_error_read.get(), &report, sizeof report) ==
                static_cast<ssize_t>(sizeof report)) {
                started.exec_error_read.reset();
                started.error = report.error;
                started.step = report.step;
            }
        }
        return started.error;
    };

    // 9. The caller's look at the child.
    if (_child_pid > 0 && o.after_fork) o.after_fork(_child_pid);

    // 10. The child has its copies; ours would keep its pipes open.
    in.owned.reset();
    out.owned_child.reset();
    err.owned_child.reset();

    // 11.-12. Input and output.
    auto out_text = std::make_shared<std::string>();
    auto err_text = err_uses_out_pipe ? out_text : std::make_shared<std::string>();
    bool finished = true;
    if (_child_pid > 0) {
        try {
            _timed_out_after = exchange_io(o, out, err, in.writer, out_text.get(), err_text.get(), timeout,
                                           read_timeout, fork_exec_error);
            finished = !_timed_out_after;
        } catch (...) {
            // The child is stopped and reaped before the failure leaves.
            _CHILD_ERROR = child.stop(SAFEKILL_TIMEOUT);
            throw;
        }
    }
    out.read.reset();
    err.read.reset();
    if (out.captured) _stdout = out_text;
    if (err.captured) _stderr = err_text;

    // 13.-14. Stop or wait.
    if (_child_pid > 0) _CHILD_ERROR = finished ? reap(child) : child.stop(SAFEKILL_TIMEOUT);

    // 15. A program that could not be started reads as exit code 2, on
    // both paths, with the error that kept it from starting.
    if (fork_exec_error() != 0 || _child_pid == 0) {
        _exec_failed = true;
        _exec_error = started.error;
        _CHILD_ERROR = 2 << 8;
        if (!_stderr) _stderr = std::make_shared<std::string>();
        if (started.step != 0 && started.step != static_cast<int>(ChildStep::Exec)) {
            *_stderr += fmt::format("The system failed to start “{}”: the child failed to {}: {}\n", o.program,
                                    child_step_text(started.step), errno_text(started.error));
        } else if (_stderr->find(exec_message) == std::string::npos) {
            *_stderr += fmt::format("{}: {}\n", exec_message, errno_text(started.error));
        }
    }
}

Object Object::new_or_die(Options options) {
    Object run(std::move(options));
    run.die_if_error();
    return run;
}

const std::string& Object::stdout_r() const {
    if (!_stdout) throw PlainError(Carp::safe_longmess("The standard output of “" + _program + "” was not captured."));
    return *_stdout;
}

const std::string& Object::stderr_r() const {
    if (!_stderr) throw PlainError(Carp::safe_longmess("The standard error of “" + _program + "” was not captured."));
    return *_stderr;
}

std::string Object::program_with_args() const {
    const std::string p = program().value_or(_program);
    if (_args.empty()) return p + " (with no arguments)";
    return p + " with arguments:" + joined("", _args);
}

LocaleString Object::_ERROR_PHRASE() const {
    // A program that never started has no process ID and no exit code of
    // its own to tell.
    if (_exec_failed)
        return LocaleString::make("“[_1]” could not be started because of an error: [_2]", program_with_args(),
                                  errno_text(_exec_error));
    return LocaleString::make("“[_1]” (process ID [_2]) reported error code “[_3]” when it ended.", program_with_args(),
                              _child_pid, error_code().value_or(0));
}

LocaleString Object::_SIGNAL_PHRASE() const {
    return LocaleString::make("“[_1]” (process ID [_2]) ended because it received the “[_3]” signal ([_4]).",
                              program_with_args(), _child_pid, signal_name(), signal_code().value_or(0));
}

std::vector<LocaleString> Object::_additional_phrases_for_autopsy() const {
    if (!_timed_out_after) return {};
    return {LocaleString::make("It did not finish within [_1] seconds and was stopped.", fmt::format("{}", *_timed_out_after))};
}

Velmor::Object Object::_extra_error_args_for_die_if_error() const {
    return Velmor::Object{{"stdout", _stdout ? Value(*_stdout) : Value("(not captured)")},
                          {"stderr", _stderr ? Value(*_stderr) : Value("(not captured)")}};
}

std::optional<Exception> Object::to_exception() const {
    if (!_timed_out_after) return ChildErrorStringifier::to_exception();
    Velmor::Object params{{"program", program().value_or(_program)}, {"timeout", *_timed_out_after}};
    if (_child_pid > 0) params["pid"] = static_cast<long>(_child_pid);
    for (auto& [k, v] : _extra_error_args_for_die_if_error()) params[k] = v;
    return Exception::create("Commands::TimedOut", std::move(params));
}

}  // namespace Velmor::SafeRun

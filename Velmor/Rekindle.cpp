#include "Velmor/Rekindle.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "Velmor/Config/LoadVlConf.hpp"
#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/LoadModule.hpp"
#include "Velmor/Output/Formatted/HTML.hpp"
#include "Velmor/Output/Formatted/Terminal.hpp"
#include "Velmor/Value.hpp"
#include "Velmor/detail/Io.hpp"
#include "Velmor/detail/Number.hpp"

namespace Velmor::Rekindle {

namespace {

enum class Role { Status, Check, Verbose, Debug, RestartAttempts, Stop, Reload, Restart, Graceful };

struct OptionSpec {
    std::string_view name;
    Role role;
    bool takes_value;
};

// In declaration order.  "start" is the option form of the word start: it
// means the same as --restart (a restart starts a stopped service).
constexpr OptionSpec OPTIONS[] = {
    {"status", Role::Status, false},
    {"check", Role::Check, false},
    {"verbose", Role::Verbose, false},
    {"debug", Role::Debug, false},
    {"restart-attempt", Role::RestartAttempts, true},
    {"stop", Role::Stop, false},
    {"reload", Role::Reload, false},
    {"restart", Role::Restart, false},
    {"start", Role::Restart, false},
    {"graceful", Role::Graceful, false},
};

const OptionSpec* find_option(std::string_view name) {
    for (const auto& spec : OPTIONS) {
        if (spec.name == name) return &spec;
    }
    return nullptr;
}

// A flag's handler or store, with the flag's value (1 given, 0 negated).
void apply_flag(ParseResult& r, Role role, int value) {
    switch (role) {
        case Role::Status: r.status = value; break;
        case Role::Check: r.check = value; break;
        case Role::Verbose: r.verbose = value; break;
        case Role::Debug: r.verbose = value ? 2 : 0; break;
        case Role::Stop:
            r.mode = value ? STOP : RESTART;
            r.check = 0;
            r.status = 0;
            break;
        case Role::Reload:
            r.mode = value ? RELOAD : RESTART;
            r.check = 0;
            r.status = 0;
            break;
        case Role::Restart:
            if (value) {
                r.mode = RESTART;
                r.check = 0;
                r.status = 0;
            } else {
                r.mode = 0;
            }
            break;
        case Role::Graceful: r.graceful = value; break;
        case Role::RestartAttempts: break;
    }
}

// "--name" / "--noname" / "--no-name" for a flag: the option and its value.
std::optional<std::pair<const OptionSpec*, int>> flag_of(std::string_view body) {
    if (const auto* spec = find_option(body); spec && !spec->takes_value) return std::pair{spec, 1};
    for (std::string_view negation : {"no-", "no"}) {
        if (body.substr(0, negation.size()) == negation) {
            const auto* spec = find_option(body.substr(negation.size()));
            if (spec && !spec->takes_value) return std::pair{spec, 0};
        }
    }
    return std::nullopt;
}

}  // namespace

const std::vector<std::string>& _get_argv() { return ARGV; }

void _set_argv(std::vector<std::string> args) { ARGV = std::move(args); }

ParseResult parse_action_options(const std::vector<std::string>& args, std::vector<std::string>& rest) {
    ParseResult r;
    rest.clear();
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A literal "--" ends nothing: the action forms appended after the
        // user's arguments must still be seen (a stop name always stops).
        if (arg.size() <= 2 || arg.compare(0, 2, "--") != 0) {
            rest.push_back(arg);
            continue;
        }
        std::string_view body = std::string_view(arg).substr(2);
        if (auto flag = flag_of(body)) {
            apply_flag(r, flag->first->role, flag->second);
            continue;
        }
        auto eq = body.find('=');
        const auto* spec = find_option(body.substr(0, eq));
        if (spec && spec->takes_value) {
            if (eq != std::string_view::npos) {
                r.restart_attempts = std::string(body.substr(eq + 1));
                continue;
            }
            if (i + 1 < args.size() && !args[i + 1].empty() && args[i + 1][0] != '-') {
                r.restart_attempts = args[++i];
                continue;
            }
        }
        rest.push_back(arg);  // unknown, or malformed: left as it is
    }

    if (r.status || r.check) {
        r.mode = 0;
        r.graceful.reset();
        r.restart_attempts.reset();
    } else if (r.mode == 0) {
        // --norestart alone asks for the status.
        r.status = 1;
        r.graceful.reset();
        r.restart_attempts.reset();
    }
    return r;
}

ParseResult parseargv() {
    std::vector<std::string> rest;
    ParseResult r = parse_action_options(ARGV, rest);
    ARGV = std::move(rest);
    if (r.check) {
        const char* header = std::getenv("REKINDLE_CHECKMODE_HEADER");
        if (header && is_true(Value(header))) {
            std::fputs(CHECKMODE_HEADER, stdout);
            std::fflush(stdout);
        }
    }
    return r;
}

namespace {

// ---- search path, init scripts and the check by PID ----------------------

bool is_dir(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::unique_ptr<Output> get_formatted_output_object(const std::vector<std::string>& args) {
    for (const auto& a : args) {
        if (a.find("html") != std::string::npos) {
            Velmor::LoadModule::load_scriptvm_module("Velmor::Output::Formatted::HTML");
            return std::make_unique<Output::Formatted::HTML>();
        }
    }
    return std::make_unique<Output::Formatted::Terminal>();
}

bool has_process_arg(std::string_view word) {
    for (const auto& arg : ARGV) {
        if (arg == word) return true;
    }
    return false;
}

void setuppath() {
    std::vector<std::string> present;
    for (const auto& dir : SEARCH_PATH_DIRS)
        if (is_dir(dir)) present.push_back(dir);
    const std::string path = fmt::format("{}", fmt::join(present, ":"));
    ::setenv("PATH", path.c_str(), 1);
}

Value loadvlconfig() { return Config::LoadVlConf::loadvlconf(); }

}  // namespace Velmor::Rekindle

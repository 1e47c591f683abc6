// Velmor::Env: the environment the command hands on.
//
// The safe list names the variables a child may inherit; every other one
// is removed by clean_env().  It holds no loader or shell start-up variable
// (LD_PRELOAD, LD_LIBRARY_PATH, LD_AUDIT, BASH_ENV, ENV, IFS ...): root
// starts daemons and tools with it.  HOME and USER are not on it: those who
// hand on an environment set them themselves.
//
// The environment is process-wide and unsynchronised: the command is one
// thread, and nothing here may run while another thread reads it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Velmor::Env {

/// The safe list: names separated by single spaces.
inline constexpr const char* SAFE_ENV_VARS =
    "PATH TERM LANG LANGUAGE LC_ALL LC_CTYPE LC_MESSAGES LC_NUMERIC LC_TIME LC_COLLATE TZ SHELL LOGNAME TMP TEMP "
    "TMPDIR REKINDLE VELMOR_BASE_INSTALL DEBIAN_FRONTEND DEBIAN_PRIORITY";
/// The safe search path: system directories only, none relative.
inline constexpr const char* SAFE_PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
/// What http_purge removes whatever the lists say: a web request's
/// credentials.
inline constexpr const char* HTTP_PURGE_VARS[] = {"HTTP_COOKIE", "HTTP_AUTHORIZATION"};

struct CleanEnvOptions {
    /// Names kept besides the safe list.
    std::optional<std::vector<std::string>> keep = std::nullopt;
    /// Names of the safe list removed all the same (a name in both lists is
    /// removed).
    std::optional<std::vector<std::string>> delete_ = std::nullopt;
    /// Also removes HTTP_PURGE_VARS.
    bool http_purge = false;
};

/// Removes every variable that is not on the safe list as the options
/// change it.  Values are left as they are.  Cannot fail.
void clean_env(const CleanEnvOptions& options = {});

/// The safe list text.
std::string get_safe_env_vars();
/// The safe list split at its spaces, in order (computed once).
const std::vector<std::string>& safe_env_var_names();

/// The safe search path text.
std::string get_safe_path();
/// Sets PATH to the safe search path; returns it.
std::string set_safe_path();

}  // namespace Velmor::Env

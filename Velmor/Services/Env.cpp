#include "Velmor/Services/Env.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "Velmor/Exception.hpp"
#include "Velmor/Runtime.hpp"
#include "Velmor/Timezones.hpp"

extern char** environ;

namespace Velmor::Services::Env {

namespace {

// Variables a daemon may inherit: the system's safe set and the panel's own
// switches.  Everything else (a caller's LD_PRELOAD, PERL5LIB, IFS, proxy
// settings ...) is removed.
constexpr std::string_view KEEP[] = {
    "PATH", "TERM", "SHELL", "LOGNAME", "HOME", "USER", "TZ", "HOSTNAME",
    // the nine kept for the panel and the package tools
    "LANG", "LANGUAGE", "LC_ALL", "LC_CTYPE", "LC_MESSAGES", "VELMOR_BASE_INSTALL", "REKINDLE_CHECKMODE_HEADER",
    "DEBIAN_FRONTEND", "DEBIAN_PRIORITY"};

void clean_env() {
    std::vector<std::string> drop;
    for (char** e = environ; e && *e; ++e) {
        const std::string_view entry(*e);
        const std::string_view name = entry.substr(0, entry.find('='));
        if (std::find(std::begin(KEEP), std::end(KEEP), name) == std::end(KEEP)) drop.emplace_back(name);
    }
    for (const auto& name : drop) ::unsetenv(name.c_str());
}

}  // namespace

void setup_env_for_starting_a_daemon() {
    clean_env();
    ::unsetenv("TMP");
    ::unsetenv("TEMP");
    ::setenv("HOME", DAEMON_HOME.c_str(), 1);
    ::setenv("USER", DAEMON_USER.c_str(), 1);
    ::setenv("REKINDLE", "1", 1);
    ::setenv("TZ", Timezones::calculate_TZ_env().c_str(), 1);
    if (::chdir(DAEMON_CWD.c_str()) != 0) {
        throw PlainError("The working directory could not be changed to “" + DAEMON_CWD + "”: " + errno_text(errno));
    }
}

}  // namespace Velmor::Services::Env

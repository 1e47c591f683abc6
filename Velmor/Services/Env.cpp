#include "Velmor/Services/Env.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "Velmor/Env.hpp"
#include "Velmor/Exception.hpp"
#include "Velmor/Timezones.hpp"
#include "Velmor/detail/Runtime.hpp"

namespace Velmor::Services::Env {

namespace {

// Kept for daemons besides the safe list of Velmor::Env: the locale
// categories it leaves out, the check-mode header the command reads later,
// and the output encoding of the tools the command runs.
const std::vector<std::string> DAEMON_KEEP_ENV = {
    "LC_MONETARY", "LC_PAPER",       "LC_NAME",         "LC_ADDRESS",        "LC_TELEPHONE",
    "LC_MEASUREMENT", "LC_IDENTIFICATION", "REKINDLE_CHECKMODE_HEADER", "PYTHONIOENCODING"};

}  // namespace

void setup_env_for_starting_a_daemon() {
    Velmor::Env::clean_env({.keep = DAEMON_KEEP_ENV});
    // The caller's temporary directory is no place for a daemon's files:
    // the daemon's own configuration or its default chooses one.
    for (const char* name : {"TMP", "TEMP", "TMPDIR"}) ::unsetenv(name);
    ::setenv("HOME", DAEMON_HOME.c_str(), 1);
    ::setenv("USER", DAEMON_USER.c_str(), 1);
    ::setenv("REKINDLE", "1", 1);
    ::setenv("TZ", Timezones::calculate_TZ_env().c_str(), 1);
    if (::chdir(DAEMON_CWD.c_str()) != 0) {
        throw PlainError("The working directory could not be changed to “" + DAEMON_CWD + "”: " + errno_text(errno));
    }
}

}  // namespace Velmor::Services::Env

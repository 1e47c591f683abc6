#include "Velmor/Services/Env.hpp"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>
#include <unistd.h>

#include "Velmor/Env.hpp"
#include "Velmor/Exception.hpp"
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

// Not built yet beyond the fixed parts: cleans the environment, drops TMP
// and TEMP, sets HOME, USER and REKINDLE, and moves to "/"; TZ is left alone.
void setup_env_for_starting_a_daemon() {
    Velmor::Env::clean_env({.keep = DAEMON_KEEP_ENV});
    ::unsetenv("TMP");
    ::unsetenv("TEMP");
    ::setenv("HOME", "/root", 1);
    ::setenv("USER", "root", 1);
    ::setenv("REKINDLE", "1", 1);
    if (::chdir("/") != 0) {
        throw PlainError("The working directory could not be changed to “/”: " + errno_text(errno));
    }
}

}  // namespace Velmor::Services::Env

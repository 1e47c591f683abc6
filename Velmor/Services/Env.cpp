#include "Velmor/Services/Env.hpp"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

#include "Velmor/Exception.hpp"
#include "Velmor/detail/Runtime.hpp"

namespace Velmor::Services::Env {

// Not built yet beyond the fixed parts: drops TMP and TEMP, sets HOME, USER
// and REKINDLE, and moves to "/"; the environment is not cleaned and TZ is
// left alone.
void setup_env_for_starting_a_daemon() {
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

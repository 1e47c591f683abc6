// Where the runner tests find their child program and small tools.
#pragma once

#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace Velmor::test {

inline std::string run_helper() {
    const char* dir = std::getenv("VELMOR_TEST_BINARY_DIR");
    return std::string(dir ? dir : ".") + "/tests/fixtures/run_helper";
}

/// True when pid is no longer a child of this process (reaped already).
inline bool reaped(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) < 0 && errno == ECHILD;
}

}  // namespace Velmor::test

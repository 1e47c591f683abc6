// Test helper around run locks: a probe that tells whether some other open
// file description holds an exclusive lock on a file (ScratchDir.hpp gives
// the scratch directory).
#pragma once

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/file.h>
#include <unistd.h>

#include "tests/unit/support/ScratchDir.hpp"

namespace Velmor::test {


inline bool locked_elsewhere(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return busy;
}

}  // namespace Velmor::test

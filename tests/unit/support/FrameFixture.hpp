// Small fixtures of the frame tests: an in-memory descriptor to render into
// and a warning catcher (ScratchDir.hpp gives the scratch directory).
#pragma once

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/unit/support/ScratchDir.hpp"
#include "Velmor/Local.hpp"
#include "Velmor/detail/Warn.hpp"

namespace Velmor::test {


/// A memory file to write into; text() reads back everything written.
class MemoryFd {
  public:
    MemoryFd() : fd_(::memfd_create("velmor-frame-test", MFD_CLOEXEC)) {}
    ~MemoryFd() { ::close(fd_); }
    MemoryFd(const MemoryFd&) = delete;
    MemoryFd& operator=(const MemoryFd&) = delete;
    int fd() const { return fd_; }
    std::string text() const {
        std::string out;
        char buf[4096];
        for (off_t off = 0;;) {
            const ssize_t n = ::pread(fd_, buf, sizeof buf, off);
            if (n <= 0) break;
            out.append(buf, static_cast<std::size_t>(n));
            off += n;
        }
        return out;
    }

  private:
    int fd_;
};

/// Collects the warnings issued while it lives.
class WarningCatcher {
  public:
    WarningCatcher() : hook_(detail::warn_handler, [this](const std::string& w) { warnings.push_back(w); }) {}
    std::vector<std::string> warnings;

  private:
    Local<std::function<void(const std::string&)>> hook_;
};

}  // namespace Velmor::test

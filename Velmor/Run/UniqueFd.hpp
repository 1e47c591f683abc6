// Velmor::Run::UniqueFd: the one owner of a descriptor that the process
// runners open (pipes, the null device, duplicates of a caller's handle).
//
// Move-only.  The destructor closes quietly and keeps errno; close() reports.
// Every descriptor it is given must already be close-on-exec: a child gets
// descriptors 0-2 only through dup2 in its start-up actions.
#pragma once

#include <unistd.h>

#include <utility>

#include "Velmor/ErrnoGuard.hpp"

namespace Velmor::Run {

class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
    UniqueFd& operator=(UniqueFd&& o) noexcept {
        if (this != &o) reset(o.release());
        return *this;
    }
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    explicit operator bool() const { return valid(); }

    /// Gives up ownership; the caller closes.
    [[nodiscard]] int release() { return std::exchange(fd_, -1); }

    /// Closes the held descriptor quietly (errno kept) and takes fd.
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            ErrnoGuard keep;
            ::close(fd_);  // never retried: the descriptor is gone either way
        }
        fd_ = fd;
    }

    /// Closes and reports: false with errno set when close failed.
    [[nodiscard]] bool close() {
        if (fd_ < 0) return true;
        return ::close(std::exchange(fd_, -1)) == 0;
    }

  private:
    int fd_ = -1;
};

/// A close-on-exec pipe: read end, write end.
struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

/// pipe2(O_CLOEXEC | extra_flags); false with errno set on failure.
[[nodiscard]] bool make_pipe(Pipe& out, int extra_flags = 0);

/// Sets or clears O_NONBLOCK; false with errno set on failure.
[[nodiscard]] bool set_non_blocking(int fd, bool on = true);

}  // namespace Velmor::Run

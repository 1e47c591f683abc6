// Velmor::Fd: a move-only owner of one file descriptor.
//
// The descriptor is closed when the owner is destroyed (quietly, keeping
// errno) or explicitly with close(), which reports.  close() is never
// retried: after EINTR the descriptor is gone on Linux.  A forked child that
// destroys its copy only closes its own descriptor table entry.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace Velmor {

class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) noexcept : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) reset(std::exchange(o.fd_, -1));
        return *this;
    }
    ~Fd() { reset(); }

    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }
    /// Gives up ownership; the caller closes the descriptor.
    [[nodiscard]] int release() noexcept { return std::exchange(fd_, -1); }
    /// Closes the held descriptor quietly (errno kept) and takes `fd`.
    void reset(int fd = -1) noexcept {
        if (fd_ >= 0 && fd_ != fd) {
            const int saved = errno;
            ::close(fd_);
            errno = saved;
        }
        fd_ = fd;
    }
    /// Closes and reports: 0, or -1 with errno set.  The owner is empty after.
    int close() noexcept {
        if (fd_ < 0) return 0;
        return ::close(std::exchange(fd_, -1));
    }

  private:
    int fd_ = -1;
};

}  // namespace Velmor

// Velmor::UniqueFd: the one owner of an open file descriptor.
//
// Move-only.  The destructor closes quietly (errno kept); close() reports.
// A close is never retried: on Linux the descriptor is gone even when close
// fails with EINTR.  After fork() both processes own a copy; each closes its
// own.
#pragma once

#include <cerrno>
#include <unistd.h>
#include <utility>

namespace Velmor {

class UniqueFd {
  public:
    UniqueFd() noexcept = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
    UniqueFd& operator=(UniqueFd&& o) noexcept {
        if (this != &o) reset(o.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const noexcept { return fd_; }
    bool valid() const noexcept { return fd_ >= 0; }
    explicit operator bool() const noexcept { return valid(); }

    /// Gives up ownership; the caller closes.
    [[nodiscard]] int release() noexcept { return std::exchange(fd_, -1); }

    /// Closes the old descriptor quietly (errno kept) and owns fd.
    void reset(int fd = -1) noexcept {
        if (fd_ >= 0) {
            int saved = errno;
            ::close(fd_);
            errno = saved;
        }
        fd_ = fd;
    }

    /// Closes and reports: 0, or -1 with errno set.  The descriptor is
    /// released either way.
    [[nodiscard]] int close() noexcept {
        int fd = release();
        return fd >= 0 ? ::close(fd) : 0;
    }

  private:
    int fd_ = -1;
};

}  // namespace Velmor

// Velmor::detail::UniqueFd: the one owner of a file descriptor.
//
// Move-only.  The destructor (and reset) closes quietly and keeps errno;
// close_checked() closes and reports.  A close is never retried: after EINTR
// the descriptor is gone on Linux.  A forked child that destroys its copy
// only closes its own descriptor table entry.  Every descriptor handed to an
// owner must already be close-on-exec: a child gets descriptors 0-2 only
// through dup2.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace Velmor::detail {

class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& o) noexcept {
        if (this != &o) reset(std::exchange(o.fd_, -1));
        return *this;
    }
    ~UniqueFd() { reset(); }

    int get() const noexcept { return fd_; }
    bool valid() const noexcept { return fd_ >= 0; }
    explicit operator bool() const noexcept { return valid(); }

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

    /// Closes and reports: false with errno set when close(2) failed (the
    /// descriptor is gone either way).  An empty owner closes successfully.
    [[nodiscard]] bool close_checked() noexcept {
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

/// pipe2(O_CLOEXEC | extra_flags).  Fails: false with errno set, `out`
/// untouched.
[[nodiscard]] bool make_pipe(Pipe& out, int extra_flags = 0);

/// Sets or clears O_NONBLOCK on `fd`.  Fails: false with errno set.
[[nodiscard]] bool set_non_blocking(int fd, bool on = true);

}  // namespace Velmor::detail

// Velmor::detail::ErrnoGuard keeps the caller's errno across clean-up and
// logging.  Failures are judged by return values; errno is only what they
// report.
#pragma once

#include <cerrno>

namespace Velmor::detail {

class ErrnoGuard {
  public:
    ErrnoGuard() : saved_(errno) {}
    ErrnoGuard(const ErrnoGuard&) = delete;
    ErrnoGuard& operator=(const ErrnoGuard&) = delete;
    ~ErrnoGuard() { errno = saved_; }
    int saved() const { return saved_; }

  private:
    int saved_;
};

}  // namespace Velmor::detail

// Velmor::Local<T>: a scoped override of a package variable.  The old value
// comes back when the scope ends, on a throw as well.
#pragma once

#include <utility>

namespace Velmor {

template <typename T>
class [[nodiscard]] Local {
  public:
    Local(T& slot, T value) : slot_(slot), saved_(std::move(slot)) { slot_ = std::move(value); }
    Local(const Local&) = delete;
    Local& operator=(const Local&) = delete;
    ~Local() { slot_ = std::move(saved_); }

  private:
    T& slot_;
    T saved_;
};

template <typename T, typename U>
Local(T&, U) -> Local<T>;

}  // namespace Velmor

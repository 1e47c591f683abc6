// Velmor::ErrnoGuard keeps the caller's errno across clean-up and logging
// (the shared helper, under the modules' namespace).
#pragma once

#include "Velmor/detail/ErrnoGuard.hpp"

namespace Velmor {

using detail::ErrnoGuard;

}  // namespace Velmor

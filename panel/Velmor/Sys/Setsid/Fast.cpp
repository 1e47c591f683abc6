#include "Velmor/Sys/Setsid/Fast.hpp"

#include <unistd.h>

namespace Velmor::Sys::Setsid::Fast {

pid_t fast_setsid() noexcept { return ::setsid(); }

}  // namespace Velmor::Sys::Setsid::Fast

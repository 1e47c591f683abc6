// Velmor::Sys::Setsid::Fast: a new session for the calling process.
#pragma once

#include <sys/types.h>

namespace Velmor::Sys::Setsid::Fast {

/// setsid(): the new session ID, or -1 with errno set.  Async-signal-safe.
pid_t fast_setsid() noexcept;

}  // namespace Velmor::Sys::Setsid::Fast

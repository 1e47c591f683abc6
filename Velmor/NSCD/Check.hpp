// Velmor::NSCD::Check: whether the name-service cache daemon runs, asked
// by connecting to its socket at most once per CACHE_TTL seconds.
#pragma once

#include <ctime>
#include <functional>

namespace Velmor::NSCD::Check {

/// Seconds an answer is kept.
inline long CACHE_TTL = 600;

/// 1 when the daemon accepts a connection on its socket, else 0.  Never
/// blocks: a daemon whose listen queue is full counts as not running.
int nscd_is_running();

/// For tests: forget the cached answer.
void _reset_for_tests();

}  // namespace Velmor::NSCD::Check

// Velmor::detail error texts: the one place that turns an error number
// into the system's message (thread-safe; Velmor::errno_text adds the
// number for exception messages).
#pragma once

#include <string>

namespace Velmor::detail {

/// The system's message for `error` alone ("No such file or directory").
/// Never fails: an unknown number gives the system's "Unknown error N".
std::string error_message(int error);

}  // namespace Velmor::detail

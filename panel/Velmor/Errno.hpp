// Velmor::Errno: symbolic names of system error numbers.
#pragma once

#include <optional>
#include <string>

namespace Velmor::Errno {

/// "ENOENT" for 2; none for a number without a name.
std::optional<std::string> get_name_for_errno_number(long number);

}  // namespace Velmor::Errno

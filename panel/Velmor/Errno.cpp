#include "Velmor/Errno.hpp"

#include <cstring>

namespace Velmor::Errno {

std::optional<std::string> get_name_for_errno_number(long number) {
    if (number <= 0 || number > 4095) return std::nullopt;
    const char* name = ::strerrorname_np(static_cast<int>(number));
    if (name == nullptr) return std::nullopt;
    return std::string(name);
}

}  // namespace Velmor::Errno

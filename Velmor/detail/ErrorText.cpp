#include "Velmor/detail/ErrorText.hpp"

#include <cstring>

namespace Velmor::detail {

std::string error_message(int error) {
    char buf[256];
    // GNU strerror_r returns the text, which may not live in buf.
    return ::strerror_r(error, buf, sizeof buf);
}

}  // namespace Velmor::detail

// Velmor::Encoder::ASCII: printable renderings of byte strings for error
// texts and logs.
#pragma once

#include <string>
#include <string_view>

namespace Velmor::Encoder::ASCII {

/// `bytes` with every byte outside printable ASCII (and the backslash)
/// written as "\xNN" (two lower-case hex digits); printable ASCII stays as
/// it is.  The result is plain ASCII and never fails.
std::string to_hex(std::string_view bytes);

}  // namespace Velmor::Encoder::ASCII

// Velmor::Encoder::ASCII: printable renderings of byte texts.
#pragma once

#include <string>
#include <string_view>

namespace Velmor::Encoder::ASCII {

/// Printable ASCII bytes as they are, every other byte (and the backslash)
/// as \xHH.
std::string to_hex(std::string_view bytes);

}  // namespace Velmor::Encoder::ASCII

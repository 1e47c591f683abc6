// A name shown in a message, made safe for one line of a terminal or a log.
#pragma once

#include <string>
#include <string_view>

namespace Velmor::detail {

/// `text` with every control byte, DEL, non-ASCII byte and backslash written
/// as \xNN, so that a hostile name can neither rewrite the terminal nor
/// forge a line of its own; plain names come back unchanged.
std::string printable(std::string_view text);

}  // namespace Velmor::detail

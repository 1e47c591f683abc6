// Velmor::Carp: error texts with a call back-trace.
#pragma once

#include <string>
#include <string_view>

namespace Velmor::Carp {

/// The text followed by the call back-trace of the caller (one frame a
/// line, by function name).  Frames without a name are left out.
std::string safe_longmess(std::string_view text);

}  // namespace Velmor::Carp

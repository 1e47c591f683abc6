// Velmor::Carp: error texts with a call back-trace.
#pragma once

#include <string>
#include <string_view>

namespace Velmor::Carp {

/// The text followed by the call back-trace of the caller (one frame a
/// line).  Never throws for lack of symbols: frames show as addresses then.
std::string safe_longmess(std::string_view text);

}  // namespace Velmor::Carp

#include "Velmor/Carp.hpp"

#include "Velmor/Runtime.hpp"

namespace Velmor::Carp {
std::string safe_longmess(std::string_view text) { return std::string(text); }
}  // namespace Velmor::Carp

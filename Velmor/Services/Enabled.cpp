#include "Velmor/Services/Enabled.hpp"

namespace Velmor::Services::Enabled {

// Not built yet: every service is undecided (-1, which counts as enabled).
int is_enabled(std::string_view) { return -1; }

}  // namespace Velmor::Services::Enabled

// Velmor::Services::Enabled: whether the administrator enabled a service.
#pragma once

#include <string_view>

namespace Velmor::Services::Enabled {

/// 1 enabled, 0 disabled, -1 undecided (counts as enabled).
int is_enabled(std::string_view service);

}  // namespace Velmor::Services::Enabled

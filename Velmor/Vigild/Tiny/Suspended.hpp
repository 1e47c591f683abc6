// Velmor::Vigild::Tiny::Suspended: whether the whole service monitor is
// suspended (the flag file exists; its content is not read).
#pragma once

#include <string>

#include "Velmor/Config/Install.hpp"

namespace Velmor::Vigild::Tiny::Suspended {

inline std::string suspend_file = std::string(Config::Install::VAR_DIR) + "/vigild/suspended";

/// 1 when suspend_file exists, else 0.
int is_suspended();

}  // namespace Velmor::Vigild::Tiny::Suspended

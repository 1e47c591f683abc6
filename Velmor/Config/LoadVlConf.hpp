// Velmor::Config::LoadVlConf: the panel's main configuration map.
#pragma once

#include "Velmor/Value.hpp"

namespace Velmor::Config::LoadVlConf {

/// The process-wide configuration map itself (callers share it).
Value& loadvlconf_not_copy();

}  // namespace Velmor::Config::LoadVlConf

// Velmor::Services: the installation's general service check, asked when
// the check by PID cannot decide.
#pragma once

#include <string>

#include "Velmor/Rekindle.hpp"

namespace Velmor::Services {

/// A status text naming the first process of the service's user (every
/// user without one) whose command line matches the service's pattern (the
/// service name as a program name without one); "" when there is none.
/// Never throws for processes that end meanwhile.
std::string check_service(const Rekindle::CheckServiceOptions& opts);

}  // namespace Velmor::Services

// Velmor::Config::Constants::Scriptvm: constants of the panel's run time.
#pragma once

#include <map>
#include <string>

namespace Velmor::Config::Constants::Scriptvm {

/// Signal number to signal name without "SIG" (9 -> "KILL"), for every
/// signal the system names.
const std::map<int, std::string>& SIGNAL_NAME();

}  // namespace Velmor::Config::Constants::Scriptvm

// Velmor::CachedCommand: a command's output, a module of the panel's
// installation (loaded by name by Velmor::GlobalCache).  This form keeps no
// cache of its own: there is never a fresh stored output, so the command
// runs every time (an argument vector, no shell), with standard error
// discarded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Velmor::CachedCommand {

inline constexpr const char* MODULE = "Velmor::CachedCommand";

/// The output of program with args; none when it could not be run.
std::optional<std::string> cachedcommand(const std::string& program, const std::vector<std::string>& args);
/// The same for an output at most max_age seconds old.
std::optional<std::string> cachedmcommand(std::int64_t max_age, const std::string& program,
                                          const std::vector<std::string>& args);

}  // namespace Velmor::CachedCommand

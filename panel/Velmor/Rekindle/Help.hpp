// Velmor::Rekindle::Help: the command's usage text, a module of the panel's
// installation that the command loads by name only for its help word.
//
// The module registers the entry "usage" (type Usage): it prints the usage
// text for the service (or the general one) to standard output and returns
// the exit status.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace Velmor::Rekindle::Help {

inline constexpr const char* MODULE = "Velmor::Rekindle::Help";
using Usage = std::function<int(const std::optional<std::string>& service)>;

/// Prints the usage text; returns 0.
int usage(const std::optional<std::string>& service);

}  // namespace Velmor::Rekindle::Help

// Velmor::Locale::Utils::Fallback: bracket-notation formats filled in
// without any translation, for when the locale component is unavailable.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Velmor/Value.hpp"

namespace Velmor::Locale::Utils::Fallback {

/// The format with [_N] replaced by argument N (counted from 1; empty when
/// there is no such argument) and the ~ escapes resolved.  A bracket that
/// is no placeholder stays as it stands.  Never throws on any format.
std::string interpolate_variables(std::string_view format, const std::vector<Value>& args);

}  // namespace Velmor::Locale::Utils::Fallback

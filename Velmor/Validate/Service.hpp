// Velmor::Validate::Service: whether a text is an acceptable service name:
// non-empty, only ASCII letters, digits, "_" and "-".
#pragma once

#include <string_view>

namespace Velmor::Validate::Service {

bool is_valid(std::string_view name) noexcept;

// Throws Params::Invalid ("“name” is not a valid service name.") unless
// is_valid(name).
void validate_or_die(std::string_view name);

}  // namespace Velmor::Validate::Service

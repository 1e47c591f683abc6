// Velmor::Validate::Service: whether a text is an acceptable service name:
// non-empty, only ASCII letters, digits, "_" and "-".
#pragma once

#include <string_view>

namespace Velmor::Validate::Service {

bool is_valid(std::string_view name) noexcept;

}  // namespace Velmor::Validate::Service

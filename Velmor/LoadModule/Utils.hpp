// Velmor::LoadModule::Utils: module names, module paths and the
// loaded-module table.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Velmor::LoadModule::Utils {

/// The module file suffix.
inline constexpr std::string_view SUFFIX = ".so";

/// True when the name matches \A[A-Za-z_]\w*(?:(?:'|::)\w+)*\z (ASCII).
bool is_valid_module_name(std::string_view name);
/// "Foo::Bar" -> "Foo/Bar.so" ("'" counts as "::"); a name already ending in
/// the suffix gets no second one; an empty name comes back unchanged.
std::string module_path(std::string_view name);
/// True when the loaded-module table has an entry for the module's path.
bool module_is_loaded(std::string_view name);

}  // namespace Velmor::LoadModule::Utils

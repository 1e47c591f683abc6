// Velmor::LoadModule::Custom: loading with the administrator's
// custom-modules directory in the search path.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Velmor/Config/Install.hpp"

namespace Velmor::LoadModule::Custom {

/// The custom-modules directory.  Overridden in tests with Velmor::Local.
inline std::string _CUSTOM_MODULES_DIR = Velmor::Config::Install::CUSTOM_MODULE_DIR;

struct LoadOptions {
    /// Search the custom directory after the standard path, not before.
    std::optional<bool> builtin_first{};
};

/// Velmor::LoadModule::load_scriptvm_module with the custom directory
/// searched first (or last with builtin_first) for this call only.
std::string load_scriptvm_module(std::string_view name, LoadOptions options = {});

/// Module names in the custom directory's subdirectory of the namespace
/// ("Velmor::Foo" -> <dir>/Velmor/Foo).  An invalid namespace gives none.
std::vector<std::string> list_modules_for_namespace(std::string_view ns);

}  // namespace Velmor::LoadModule::Custom

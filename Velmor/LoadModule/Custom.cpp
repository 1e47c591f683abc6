#include "Velmor/LoadModule/Custom.hpp"

#include "Velmor/Runtime.hpp"

namespace Velmor::LoadModule::Custom {
std::string load_scriptvm_module(std::string_view, LoadOptions) { throw PlainError("not yet"); }
std::vector<std::string> list_modules_for_namespace(std::string_view) { throw PlainError("not yet"); }
}  // namespace Velmor::LoadModule::Custom

#include "Velmor/LoadModule/Name.hpp"

#include "Velmor/Runtime.hpp"

namespace Velmor::LoadModule::Name {
std::vector<std::string> get_module_names_from_directory(const std::string&) { throw PlainError("not yet"); }
}  // namespace Velmor::LoadModule::Name

#include "Velmor/LoadModule/Utils.hpp"

#include "Velmor/Runtime.hpp"

namespace Velmor::LoadModule::Utils {
bool is_valid_module_name(std::string_view) { throw PlainError("not yet"); }
std::string module_path(std::string_view) { throw PlainError("not yet"); }
bool module_is_loaded(std::string_view) { throw PlainError("not yet"); }
}  // namespace Velmor::LoadModule::Utils

#include "Velmor/LoadModule.hpp"

#include "Velmor/Runtime.hpp"

namespace Velmor::LoadModule {

std::vector<LoadedModule> loaded_modules() { throw PlainError("not yet"); }
std::string load_scriptvm_module(std::string_view) { throw PlainError("not yet"); }
bool lazy_load_module(std::string_view) { throw PlainError("not yet"); }
bool loadmodule(std::string_view) { throw PlainError("not yet"); }
bool velmor_namespace_module_is_loaded(std::string_view) { throw PlainError("not yet"); }
bool is_valid_module_name(std::string_view) { throw PlainError("not yet"); }
bool module_is_loaded(std::string_view) { throw PlainError("not yet"); }
std::string _single_quote(std::string_view) { throw PlainError("not yet"); }
bool is_not_found_error(std::string_view) { throw PlainError("not yet"); }
void register_module(std::string_view) {}
namespace detail {
void provide_erased(std::string_view, std::string_view, const std::type_info&, std::shared_ptr<const void>) {}
const void* find_erased(std::string_view, std::string_view, const std::type_info&) { return nullptr; }
Registrar::Registrar(const char*, void (*)()) {}
}  // namespace detail

}  // namespace Velmor::LoadModule

#include "Velmor/LoadModule/Custom.hpp"

#include "Velmor/Local.hpp"
#include "Velmor/LoadModule.hpp"
#include "Velmor/LoadModule/Name.hpp"
#include "Velmor/LoadModule/Utils.hpp"

namespace Velmor::LoadModule::Custom {

std::string load_scriptvm_module(std::string_view name, LoadOptions options) {
    std::vector<std::string> path = Velmor::LoadModule::INC;
    if (options.builtin_first.value_or(false))
        path.push_back(_CUSTOM_MODULES_DIR);
    else
        path.insert(path.begin(), _CUSTOM_MODULES_DIR);
    Local search(Velmor::LoadModule::INC, std::move(path));
    return Velmor::LoadModule::load_scriptvm_module(name);
}

std::vector<std::string> list_modules_for_namespace(std::string_view ns) {
    // The namespace becomes a path: only a module name can do so safely.
    if (!Utils::is_valid_module_name(ns)) return {};
    std::string sub = Utils::module_path(ns);
    sub.resize(sub.size() - Utils::SUFFIX.size());
    return Name::get_module_names_from_directory(_CUSTOM_MODULES_DIR + "/" + sub);
}

VELMOR_REGISTER_MODULE("Velmor::LoadModule::Custom") {}

}  // namespace Velmor::LoadModule::Custom

// Velmor::LoadModule: loading a module by name at run time.
//
// A "module" is a named unit of the command or of the panel's installation
// ("Velmor::Output::Formatted::HTML", "Velmor::ServiceManager::Services::Exim").
// Every module built into the program registers itself when the program
// starts (VELMOR_REGISTER_MODULE below).  A name not registered is looked for
// as a loadable module: the module path "Velmor/Name/Parts.so" under each
// directory of the search path `INC` in order, opened with
// dlopen(RTLD_NOW | RTLD_LOCAL).  The loaded file registers its module(s)
// from a static registrar, resolving the registry from the program (the
// program is linked with exported symbols).  Loaded files are never closed.
//
// Failures of load_scriptvm_module, as Velmor::Exception types:
//  - Modules::NameForbidden: the name holds the forbidden sequence "..";
//  - Params::Invalid: not a module name (Utils::is_valid_module_name);
//  - Modules::LoadFailed with parameters `module` and `error_text`:
//      * no file in the search path: `error_text` is the not-found text,
//        "Can't locate <path> in the module search path (...)", which
//        is_not_found_error() recognises;
//      * a file that fails to load: dlopen's own error text (undefined
//        symbol, bad ELF ...), or a refusal of an unsafe file (below), or
//        "... did not register the module ..." when it loaded but left the
//        name unregistered.
// When the process runs as root, a module file (and its directory) that is
// writable by group or others, or owned by another user, is refused.
//
// Registering a module and what it offers, in a loadable module or in the
// program itself:
//
//     VELMOR_REGISTER_MODULE("Velmor::ServiceManager::Services::Exim") {
//         Velmor::LoadModule::provide<ServiceFactory>(
//             "Velmor::ServiceManager::Services::Exim", "new",
//             [](const Options& o) { return std::make_unique<Exim>(o); });
//     }
//
// The block runs once when the program starts (built in) or when dlopen
// opens the file; `provide` stores a typed entry point under (module, entry)
// and `find_entry<T>(module, entry)` gives it back to the caller, checking
// that T is the type it was stored with.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "Velmor/Config/Install.hpp"

namespace Velmor::LoadModule {

/// The module search path: directories searched in order for module files.
/// Overridden in tests with Velmor::Local.
inline std::vector<std::string> INC = {Velmor::Config::Install::MODULE_DIR};

/// The loaded-module table: module path ("Velmor/Foo/Bar.so") to the file
/// it came from ("(built-in)" for the program's own modules).
struct LoadedModule {
    std::string path;
    std::string origin;
};
std::vector<LoadedModule> loaded_modules();

/// Loads the module unless it is loaded; returns its name.  Throws as in the
/// header comment.  Import arguments of the panel's modules have no C++
/// counterpart: there are none.
std::string load_scriptvm_module(std::string_view name);

/// Loads the module unless loaded; true after a load, false when it was
/// already loaded or failed (a failure is a warning, and leaves the module
/// unloaded so that a later call tries again).
bool lazy_load_module(std::string_view name);

/// "Velmor::" + part loaded already or now: true; false on failure (warned).
bool loadmodule(std::string_view part);
bool velmor_namespace_module_is_loaded(std::string_view part);

/// The same functions as in Velmor::LoadModule::Utils.
bool is_valid_module_name(std::string_view name);
bool module_is_loaded(std::string_view name);

/// The text with each backslash and single quote escaped, in single quotes.
std::string _single_quote(std::string_view value);

/// True when a Modules::LoadFailed error text says that the module file was
/// not in the search path (as opposed to a file that failed to load).
bool is_not_found_error(std::string_view error_text);
/// The parameter of Modules::LoadFailed that holds the loader's error text.
inline constexpr std::string_view LOAD_ERROR_FIELD = "error_text";

// ---- registry --------------------------------------------------------

/// Marks a module as loaded.  Called by VELMOR_REGISTER_MODULE; a module
/// registered while a file is being opened records that file as its origin.
void register_module(std::string_view name);

namespace detail {
void provide_erased(std::string_view module, std::string_view entry, const std::type_info& type,
                    std::shared_ptr<const void> value);
const void* find_erased(std::string_view module, std::string_view entry, const std::type_info& type);
/// The file a module path was loaded from; nullopt when it is not loaded.
std::optional<std::string> origin_of(std::string_view module_path);

struct Registrar {
    Registrar(const char* name, void (*init)());
};
}  // namespace detail

/// Stores an entry point of a module (a factory, a function object ...).
/// A second provide of the same (module, entry) replaces the first.
template <typename T>
void provide(std::string_view module, std::string_view entry, T value) {
    detail::provide_erased(module, entry, typeid(T), std::make_shared<const T>(std::move(value)));
}

/// The entry point stored by provide<T>; nullptr when there is none or it
/// was stored with another type.  Does not load the module.
template <typename T>
const T* find_entry(std::string_view module, std::string_view entry) {
    return static_cast<const T*>(detail::find_erased(module, entry, typeid(T)));
}

}  // namespace Velmor::LoadModule

#define VELMOR_LOADMODULE_CAT2(a, b) a##b
#define VELMOR_LOADMODULE_CAT(a, b) VELMOR_LOADMODULE_CAT2(a, b)
/// Registers the module `name` (a string literal) and runs the block that
/// follows once, at start-up or when the file is opened.
#define VELMOR_REGISTER_MODULE(name)                                                              \
    static void VELMOR_LOADMODULE_CAT(velmor_module_init_, __LINE__)();                           \
    static const ::Velmor::LoadModule::detail::Registrar VELMOR_LOADMODULE_CAT(velmor_registrar_, \
                                                                               __LINE__){         \
        name, &VELMOR_LOADMODULE_CAT(velmor_module_init_, __LINE__)};                             \
    static void VELMOR_LOADMODULE_CAT(velmor_module_init_, __LINE__)()

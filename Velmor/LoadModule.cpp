#include "Velmor/LoadModule.hpp"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <vector>
#include <fmt/format.h>

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Exception.hpp"
#include "Velmor/LoadModule/Utils.hpp"
#include "Velmor/detail/Link.hpp"
#include "Velmor/detail/Warn.hpp"
#include "Velmor/detail/Path.hpp"
#include "Velmor/detail/ErrorText.hpp"

namespace Velmor::LoadModule {

namespace {

constexpr std::string_view BUILT_IN = "(built-in)";
constexpr std::string_view FORBIDDEN_SEQUENCE = "..";
constexpr std::string_view NOT_FOUND_LEAD = "Can't locate ";
constexpr std::string_view NOT_FOUND_MIDDLE = " in the module search path";

struct EntryRecord {
    const std::type_info* type;
    std::shared_ptr<const void> value;
};

struct Registry {
    // module path -> the file it came from
    std::map<std::string, std::string, std::less<>> loaded;
    std::map<std::pair<std::string, std::string>, EntryRecord, std::less<>> entries;
    // The file dlopen is opening, while it runs the file's registrars.
    std::string loading_origin;
    // module path -> why its registration block failed
    std::map<std::string, std::string, std::less<>> init_errors;
};

// Registrars run during static initialisation: the registry must exist
// before any of them, and must outlive every static destructor.
Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}

[[noreturn]] void throw_load_failed(std::string_view name, std::string text) {
    throw Exception::create("Modules::LoadFailed", Object{{"module", std::string(name)},
                                                          {std::string(LOAD_ERROR_FIELD), std::move(text)}});
}

// As root, code from a file that another user can replace is no module of
// ours: refuse a file, or its directory, writable by group or others (a
// sticky directory excepted) or owned by anyone but root and us.
std::optional<std::string> unsafe_path(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return path + ": " + Velmor::detail::error_message(errno);
    if (st.st_uid != 0 && st.st_uid != ::geteuid())
        return path + " belongs to the user ID " + std::to_string(st.st_uid);
    const bool sticky_dir = S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX);
    if ((st.st_mode & 022) && !sticky_dir) return path + " is writable by group or others";
    return std::nullopt;
}

std::optional<std::string> unsafe_reason(const std::string& file) {
    if (::geteuid() != 0) return std::nullopt;
    if (auto why = unsafe_path(file)) return why;
    return unsafe_path(Velmor::detail::split_path(file).directory);
}

void load_file(std::string_view name, const std::string& file) {
    if (const auto why = unsafe_reason(file)) throw_load_failed(name, "Refusing to load " + file + ": " + *why);
    Registry& reg = registry();
    reg.loading_origin = file;
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    reg.loading_origin.clear();
    if (handle == nullptr) {
        const char* err = ::dlerror();
        throw_load_failed(name, err ? err : file + ": cannot be loaded");
    }
    // The handle stays open: the module's registered entry points live in it.
    const auto failed = reg.init_errors.find(Utils::module_path(name));
    if (failed != reg.init_errors.end()) throw_load_failed(name, file + ": " + failed->second);
    if (!Utils::module_is_loaded(name))
        throw_load_failed(name, file + " loaded but did not register the module " + std::string(name));
}

// The loading step of every entry point: search, open, or throw.
void load_by_search(std::string_view name) {
    const std::string path = Utils::module_path(name);
    std::vector<std::string> searched;
    for (const auto& dir : INC) {
        if (dir.empty()) continue;
        const std::string file = dir + "/" + path;
        struct stat st{};
        if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return load_file(name, file);
        searched.push_back(dir);
    }
    throw_load_failed(name, fmt::format("{}{}{} (search path contains: {})", NOT_FOUND_LEAD, path, NOT_FOUND_MIDDLE,
                                        fmt::join(searched, " ")));
}

// Quiet when a may-fail warning comes during the product's installation,
// from a program outside the product.
void logger_warn(const std::string& message, bool may_fail) {
    if (may_fail && std::getenv("VELMOR_BASE_INSTALL") != nullptr) {
        if (Velmor::detail::program_path().find("/velmor") == std::string::npos) return;
    }
    using WarnFn = std::function<void(const std::string&)>;
    if (const auto* logger_warn_fn = find_entry<WarnFn>("Velmor::Logger", "warn")) (*logger_warn_fn)(message);
    Velmor::detail::warn(message);
}

}  // namespace

namespace detail {

void provide_erased(std::string_view module, std::string_view entry, const std::type_info& type,
                    std::shared_ptr<const void> value) {
    registry().entries.insert_or_assign(std::pair{std::string(module), std::string(entry)},
                                        EntryRecord{&type, std::move(value)});
}

const void* find_erased(std::string_view module, std::string_view entry, const std::type_info& type) {
    const auto& entries = registry().entries;
    const auto it = entries.find(std::pair{std::string(module), std::string(entry)});
    // type_info == compares names, so a type from a loaded file matches the
    // program's own.
    if (it == entries.end() || *it->second.type != type) return nullptr;
    return it->second.value.get();
}

std::optional<std::string> origin_of(std::string_view module_path) {
    const auto& loaded = registry().loaded;
    const auto it = loaded.find(module_path);
    if (it == loaded.end()) return std::nullopt;
    return it->second;
}

Registrar::Registrar(const char* name, void (*init)()) {
    // An exception must not leave a registration block: it would unwind
    // through the dynamic loader.  The module then counts as not loaded.
    try {
        register_module(name);
        if (init) init();
    } catch (const std::exception& e) {
        Registry& reg = registry();
        const std::string path = Utils::module_path(name);
        reg.loaded.erase(path);
        reg.init_errors.insert_or_assign(path, e.what());
    }
}

}  // namespace detail

void register_module(std::string_view name) {
    Registry& reg = registry();
    std::string origin = reg.loading_origin.empty() ? std::string(BUILT_IN) : reg.loading_origin;
    std::string path = Utils::module_path(name);
    if (!reg.init_errors.empty()) reg.init_errors.erase(path);
    reg.loaded.insert_or_assign(std::move(path), std::move(origin));
}

std::vector<LoadedModule> loaded_modules() {
    std::vector<LoadedModule> out;
    for (const auto& [path, origin] : registry().loaded) out.push_back({path, origin});
    return out;
}

std::string load_scriptvm_module(std::string_view name) {
    if (name.find(FORBIDDEN_SEQUENCE) != std::string_view::npos)
        throw Exception::create_raw("Modules::NameForbidden",
                                    "The module name “" + std::string(name) + "” is forbidden.");
    if (Utils::module_is_loaded(name)) return std::string(name);
    ErrnoGuard keep;
    if (!Utils::is_valid_module_name(name))
        throw Exception::create("Params::Invalid", "“[_1]” is not a valid module name.", Array{std::string(name)},
                                Object{{"name", std::string(name)}});
    load_by_search(name);
    return std::string(name);
}

namespace {
// The warning-only loading step of lazy_load_module and loadmodule:
// `shown` is the name as the caller gave it.
bool load_or_warn(std::string_view caller, const std::string& name, std::string_view shown, bool may_fail) {
    if (!Utils::is_valid_module_name(name)) {
        logger_warn(std::string(caller) + ": invalid module name “" + std::string(shown) + "”", false);
        return false;
    }
    try {
        load_scriptvm_module(name);
    } catch (const Exception& e) {
        // Nothing was registered: a later call tries again.
        logger_warn("Failed to load the module “" + std::string(shown) + "”: " + e.get_string(), may_fail);
        return false;
    }
    return true;
}
}  // namespace

bool lazy_load_module(std::string_view name) {
    if (Utils::module_is_loaded(name)) return false;
    return load_or_warn("lazy_load_module", std::string(name), name, true);
}

bool velmor_namespace_module_is_loaded(std::string_view part) {
    return Utils::module_is_loaded("Velmor::" + std::string(part));
}

bool loadmodule(std::string_view part) {
    if (velmor_namespace_module_is_loaded(part)) return true;
    if (part.empty()) {
        logger_warn("loadmodule: no module name given", false);
        return false;
    }
    return load_or_warn("loadmodule", "Velmor::" + std::string(part), part, false);
}

bool is_valid_module_name(std::string_view name) { return Utils::is_valid_module_name(name); }
bool module_is_loaded(std::string_view name) { return Utils::module_is_loaded(name); }

std::string _single_quote(std::string_view value) {
    std::string out = "'";
    for (const char c : value) {
        if (c == '\\' || c == '\'') out += '\\';
        out += c;
    }
    out += '\'';
    return out;
}

bool is_not_found_error(std::string_view error_text) {
    return error_text.rfind(NOT_FOUND_LEAD, 0) == 0 && error_text.find(NOT_FOUND_MIDDLE) != std::string_view::npos;
}

VELMOR_REGISTER_MODULE("Velmor::LoadModule") {}

}  // namespace Velmor::LoadModule

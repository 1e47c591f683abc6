#include "Velmor/LoadModule/Utils.hpp"

#include "Velmor/LoadModule.hpp"

namespace Velmor::LoadModule::Utils {

namespace {
bool is_word(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
}  // namespace

bool is_valid_module_name(std::string_view name) {
    // \A[A-Za-z_]\w*(?:(?:'|::)\w+)*\z: the separators are no word
    // characters, so one left-to-right pass decides.
    if (name.empty() || !(is_word(name[0]) && !(name[0] >= '0' && name[0] <= '9'))) return false;
    std::size_t i = 1;
    while (i < name.size() && is_word(name[i])) ++i;
    while (i < name.size()) {
        if (name[i] == '\'')
            i += 1;
        else if (name.substr(i, 2) == "::")
            i += 2;
        else
            return false;
        const std::size_t word = i;
        while (i < name.size() && is_word(name[i])) ++i;
        if (i == word) return false;
    }
    return true;
}

std::string module_path(std::string_view name) {
    if (name.empty()) return std::string();
    // Each "'" and each "::" (taken left to right) becomes one "/", written
    // straight into a buffer of the longest possible size: every module of
    // the program passes here when it registers at start-up.
    std::string path(name.size() + SUFFIX.size(), '\0');
    char* out = path.data();
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c == '\'') {
            c = '/';
        } else if (c == ':' && i + 1 < name.size() && name[i + 1] == ':') {
            c = '/';
            ++i;
        }
        *out++ = c;
    }
    path.resize(static_cast<std::size_t>(out - path.data()));
    if (!path.ends_with(SUFFIX)) path += SUFFIX;
    return path;
}

bool module_is_loaded(std::string_view name) {
    if (name.empty()) return false;
    return detail::origin_of(module_path(name)).has_value();
}

VELMOR_REGISTER_MODULE("Velmor::LoadModule::Utils") {}

}  // namespace Velmor::LoadModule::Utils

/*
 * Reduces the process environment to a list of permitted names and supplies a fixed PATH. The list
 * text is split once, on first use; clean_env copies the result, applies the caller's changes and
 * unsets whatever is not left on it.
 */
#include "Velmor/Env.hpp"

#include <algorithm>
#include <cstdlib>
#include <string_view>

extern char** environ;

namespace Velmor::Env {

namespace {

bool listed(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

const std::vector<std::string>& safe_env_var_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        std::string_view rest = SAFE_ENV_VARS;
        while (!rest.empty()) {
            const auto sp = rest.find(' ');
            out.emplace_back(rest.substr(0, sp));
            // The last name has no space after it; without this break, npos + 1 would wrap to 0
            // and the loop would never end.
            if (sp == std::string_view::npos) break;
            rest.remove_prefix(sp + 1);
        }
        return out;
    }();
    return names;
}

void clean_env(const CleanEnvOptions& options) {
    std::vector<std::string> safe = safe_env_var_names();
    if (options.keep) safe.insert(safe.end(), options.keep->begin(), options.keep->end());
    if (options.delete_) {
        std::erase_if(safe, [&](const std::string& name) { return listed(*options.delete_, name); });
    }
    // Names first, then unsetenv: environ changes under an unsetenv.
    std::vector<std::string> drop;
    for (char** e = environ; e && *e; ++e) {
        const std::string_view entry(*e);
        // For an entry without '=', find gives npos and the whole entry is the name.
        const std::string_view name = entry.substr(0, entry.find('='));
        if (!listed(safe, name)) drop.emplace_back(name);
    }
    // Added after the filter, so keep cannot retain these. A name may be listed twice; the second
    // unsetenv does nothing.
    if (options.http_purge) drop.insert(drop.end(), std::begin(HTTP_PURGE_VARS), std::end(HTTP_PURGE_VARS));
    for (const auto& name : drop) ::unsetenv(name.c_str());
}

std::string get_safe_env_vars() { return SAFE_ENV_VARS; }

std::string get_safe_path() { return SAFE_PATH; }

std::string set_safe_path() {
    ::setenv("PATH", SAFE_PATH, 1);
    return SAFE_PATH;
}

}  // namespace Velmor::Env

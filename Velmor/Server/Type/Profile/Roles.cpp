/*
 * Answers whether a service or a set of roles may be used, by creating role objects through role()
 * and asking them for their services and enabled state. Roles that belong to every profile are let
 * through before any role object is made. The check functions return 1 or 0, while the verify
 * functions throw, and both list forms pass their match word through the same normalizer.
 */
#include "Velmor/Server/Type/Profile/Roles.hpp"

#include <algorithm>
#include <functional>

#include "Velmor/Exception.hpp"
#include "Velmor/LoadModule.hpp"
#include "Velmor/Server/Type/Profile.hpp"
#include "Velmor/Server/Type/Role.hpp"
#include "Velmor/Validate/AnyAllMatcher.hpp"

namespace Velmor::Server::Type::Profile::Roles {

// Builds an object for each possible role and compares service names exactly. Among the built-in
// roles, “exim” yields MailSend and then MailLocal, following the order of the STANDARD list.
std::vector<std::string> _get_service_roles(std::string_view service) {
    std::vector<std::string> roles;
    for (const auto& cls : get_all_possible_roles()) {
        const auto r = role(cls);
        const auto services = r->SERVICES();
        if (std::find(services.begin(), services.end(), service) != services.end()) roles.push_back(r->short_name());
    }
    return roles;
}

int is_service_allowed(std::string_view service) {
    const auto roles = _get_service_roles(service);
    // A service that no role claims is not governed by roles, so it counts as allowed.
    if (roles.empty()) return 1;
    for (const auto& r : roles)
        if (role(r)->is_enabled()) return 1;
    return 0;
}

int is_role_enabled(std::string_view name) {
    // The short cut is tested on the class name, whichever form was given.
    const std::string cls = role_class_name(name);
    // Returns without asking the role class, so the role's own state has no say for these names.
    if (ENABLED_IN_ALL_ROLES().contains(cls)) return 1;
    return role(cls)->is_enabled();
}

int are_roles_enabled(const std::vector<std::string>& roles, std::optional<std::string> match) {
    // Normalizing first means an unknown match word throws before any role is examined.
    return Validate::AnyAllMatcher::match(roles, _normalize_match_type(std::move(match)),
                                          [](const std::string& r) { return is_role_enabled(r) == 1; });
}

int are_roles_enabled(std::string_view role_name) { return is_role_enabled(role_name); }

// The exception raised here carries a single “role” field, unlike the “roles” array of the list
// form.
void verify_roles_enabled(std::string_view name) {
    if (ENABLED_IN_ALL_ROLES().contains(role_class_name(name))) return;
    role(name)->verify_enabled();
}

void verify_roles_enabled(const std::vector<std::string>& roles, std::optional<std::string> match) {
    const std::string word = _normalize_match_type(std::move(match));
    // Needed for the “any” case: with no roles, 0 disabled equals 0 given, which would count as a
    // failure. The match word has already been checked, so a bad one throws even for an empty
    // list.
    if (roles.empty()) return;
    std::vector<std::string> disabled;
    for (const auto& r : roles)
        if (!is_role_enabled(r)) disabled.push_back(r);
    // With DNS on and FTP off, one of two is disabled: “all” fails, while “any” passes because 1
    // is not 2.
    const bool fails = word == MATCH_ALL ? !disabled.empty() : disabled.size() == roles.size();
    if (!fails) return;
    Array names;
    for (const auto& d : disabled) names.emplace_back(d);
    throw Exception::create("Roles::NotEnabled", Object{{"roles", Value(std::move(names))}});
}

std::map<std::string, int> get_optional_roles_for_profile(std::string_view profile) {
    const auto& meta = get_meta();
    const auto it = meta.find(profile);
    if (it == meta.end())
        throw Exception::create("Params::Invalid", "“[_1]” is not a server profile.", Array{std::string(profile)});
    std::map<std::string, int> answers;
    // A profile without optional roles, such as STANDARD, gives an empty map.
    if (it->second.optional_roles)
        for (const auto& cls : *it->second.optional_roles) answers[cls] = is_role_enabled(cls);
    return answers;
}

// An empty word counts as none given. The comparison is case-sensitive, so “ALL” is refused.
std::string _normalize_match_type(std::optional<std::string> match) {
    if (!match || match->empty()) return std::string(_MATCH_DEFAULT);
    if (*match != MATCH_ALL && *match != MATCH_ANY)
        throw Exception::create("Params::Invalid", "The match type “[_1]” is neither “[_2]” nor “[_3]”.",
                                Array{*match, std::string(MATCH_ALL), std::string(MATCH_ANY)});
    return *match;
}

}  // namespace Velmor::Server::Type::Profile::Roles

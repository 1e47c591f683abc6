// Velmor::Server::Type::Profile::Roles: whether the server's roles allow a
// service, and the role checks built on the role classes.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Velmor::Server::Type::Profile::Roles {

inline constexpr std::string_view MATCH_ALL = "all";
inline constexpr std::string_view MATCH_ANY = "any";
inline constexpr std::string_view _MATCH_DEFAULT = MATCH_ALL;

/// 1 when no role lists the service, or a role that lists it is enabled;
/// else 0.
int is_service_allowed(std::string_view service);
/// 1 for the roles every profile enables; else the role's is_enabled.  A
/// short or a full class name.
int is_role_enabled(std::string_view role);
/// The matcher's answer over is_role_enabled for the roles.
int are_roles_enabled(const std::vector<std::string>& roles, std::optional<std::string> match = std::nullopt);
int are_roles_enabled(std::string_view role);
/// Throws Roles::NotEnabled when the role is disabled.
void verify_roles_enabled(std::string_view role);
/// Throws Roles::NotEnabled (the disabled ones) when the roles do not
/// satisfy the match word: all of them, or at least one.  An empty list
/// passes.
void verify_roles_enabled(const std::vector<std::string>& roles, std::optional<std::string> match = std::nullopt);
/// The profile's optional roles (class names) with their answers.
/// Params::Invalid for an unknown profile.
std::map<std::string, int> get_optional_roles_for_profile(std::string_view profile);
/// The match word, or the default; Params::Invalid for another word.
std::string _normalize_match_type(std::optional<std::string> match);
/// The short names of the roles that list the service.
std::vector<std::string> _get_service_roles(std::string_view service);

}  // namespace Velmor::Server::Type::Profile::Roles

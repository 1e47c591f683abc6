// Velmor::Server::Type::Profile: the server profiles (the full STANDARD
// server and three node profiles) and which one this server runs, worked
// out from the roles that are enabled here.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Velmor::Server::Type::Profile {

struct Meta {
    std::vector<std::string> enabled_roles;
    /// None for STANDARD.
    std::optional<std::vector<std::string>> optional_roles;
    int experimental = 0;
    /// The two description fields, once merged in.
    std::map<std::string, std::string, std::less<>> descriptions;
};
using MetaTable = std::map<std::string, Meta, std::less<>>;

/// The roles every profile enables (full class names).
const std::map<std::string, int, std::less<>>& ENABLED_IN_ALL_ROLES();

/// The current profile, cached for the process.  What loading a role class
/// throws passes through, and nothing is cached.
std::string get_current_profile();
/// How many of the names equal the current profile.
int current_profile_matches(const std::vector<std::string>& names);
int current_profile_matches(std::string_view name);
/// The profile table without description fields.
const MetaTable& get_meta();
/// The profile table with each profile's descriptions merged in.
const MetaTable& get_meta_with_descriptions();
/// The roles the profile neither enables nor allows, in the order of all
/// roles; empty when there are none.  PlainError for an unknown profile.
std::vector<std::string> get_disabled_roles_for_profile(std::string_view profile);
/// Every possible role (STANDARD's list), cached.
const std::vector<std::string>& get_all_possible_roles();
void _clear_all_possible_roles();
/// The service subdomains of the profile's enabled and optional roles.
std::vector<std::string> get_service_subdomains_for_profile(std::string_view profile);
/// Forgets the cached current profile.
void _reset_cache();

}  // namespace Velmor::Server::Type::Profile

// Velmor::Server::Type::Profile::Constants: the profile names.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Velmor::Server::Type::Profile::Constants {

inline constexpr std::string_view STANDARD = "STANDARD";
inline constexpr std::string_view MAILNODE = "MAILNODE";
inline constexpr std::string_view DNSNODE = "DNSNODE";
inline constexpr std::string_view DATABASENODE = "DATABASENODE";

/// Workloads that child servers of a profile take on.
inline const std::map<std::string, std::vector<std::string>, std::less<>> PROFILE_CHILD_WORKLOADS = {
    {std::string(MAILNODE), {"Mail"}}};

}  // namespace Velmor::Server::Type::Profile::Constants

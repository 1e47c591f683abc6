// Velmor::Config::LoadUserDomains::Count: how many domains the server
// hosts, from the line counts of the panel's domain lists
// (Velmor::ConfigFiles).
#pragma once

#include <cstdint>
#include <string>

namespace Velmor::Config::LoadUserDomains::Count {

/// The user-domain list's line count less its one extra line; 0 when the
/// list is missing, and never below 0 (an empty list has no domain).
/// Throws Files::StatFailed when the list cannot be examined and PlainError
/// (path and error) when it exists but cannot be read.
std::int64_t countuserdomains();
/// The main-domain list's line count; 0 when it is missing.  Throws as
/// countuserdomains().
std::int64_t counttrueuserdomains();

std::string _userdomains();
std::string _trueuserdomains();
std::string _domainusers();

/// The line ends in the file, plus one for a last line without one.
/// Throws PlainError naming the file when it cannot be opened or read.
std::int64_t _count_file_lines(const std::string& path);

}  // namespace Velmor::Config::LoadUserDomains::Count

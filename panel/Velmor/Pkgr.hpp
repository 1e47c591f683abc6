// Velmor::Pkgr: the package facade as the service object's sanity check
// uses it: which version of a package is installed.
//
// This is our own small layer over the Debian package database
// (dpkg-query); it answers only what the sanity check asks.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Velmor::Pkgr {

/// The query program; a package name is handed to it after "--".
inline std::string DPKG_QUERY = "/usr/bin/dpkg-query";

/// The installed version of the package, or none when the package is not
/// installed (unknown, removed, only its configuration left), the name is
/// empty or starts with '-', or the query program cannot run.
std::optional<std::string> get_package_version(std::string_view name);

}  // namespace Velmor::Pkgr

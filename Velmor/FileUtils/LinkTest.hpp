// Velmor::FileUtils::LinkTest: whether a path is a symbolic link, something
// else, or nothing, without following the link.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Velmor::FileUtils::LinkTest {

inline constexpr std::string_view LINK = "link";
inline constexpr std::string_view NOT_LINK = "file";

/// LINK, NOT_LINK, or nullopt when nothing is at the path.  Throws
/// Files::StatFailed (path, error) for other failures (EACCES, ENOTDIR,
/// ELOOP ...).  errno is kept.
std::optional<std::string_view> get_type(const std::string& path);

}  // namespace Velmor::FileUtils::LinkTest

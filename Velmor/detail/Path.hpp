// Velmor::detail path splitting: the one place that cuts a path at its last
// slash.
#pragma once

#include <string>
#include <string_view>

namespace Velmor::detail {

/// A path cut at its last slash.
struct SplitPath {
    std::string directory;  // "." when the path has no slash, "/" for a name in the root
    std::string name;       // after the last slash (empty when the path ends with one)
};

/// Cuts `path` at its last slash; never fails (no file system access).
SplitPath split_path(std::string_view path);

/// `directory` and `name` joined by one slash ("/" + "x" is "/x").  Never fails.
std::string join_path(std::string_view directory, std::string_view name);

}  // namespace Velmor::detail

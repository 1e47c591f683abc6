// Velmor::Readlink: where a chain of symbolic links ends.
#pragma once

#include <string>
#include <string_view>

namespace Velmor::Readlink {

/// The final target of path: each link's target in turn, a relative
/// target taken against the link's directory.  A path that is no link is
/// returned as it is.  More than 40 links throw Files::StatFailed (ELOOP);
/// a failed readlink throws Files::StatFailed with its error.
std::string deep(std::string_view path);

}  // namespace Velmor::Readlink

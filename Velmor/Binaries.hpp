// Velmor::Binaries: where the programs the panel knows by name are installed.
#pragma once

#include <string>
#include <string_view>

namespace Velmor::Binaries {

/// The path of the named program; throws PlainError for a name it does not know.
std::string path(std::string_view name);

}  // namespace Velmor::Binaries

#include "Velmor/FileUtils/Link.hpp"

#include "Velmor/Runtime.hpp"

namespace Velmor::FileUtils::Link {
bool safeunlink(const std::string&) { throw PlainError("not yet"); }
bool safelink(const std::string&, const std::string&) { throw PlainError("not yet"); }
bool forced_symlink(const std::string&, const std::string&) { throw PlainError("not yet"); }
std::optional<std::string> find_symlink_in_path(const std::string&) { throw PlainError("not yet"); }
}  // namespace Velmor::FileUtils::Link

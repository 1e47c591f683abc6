/*
 * A thin forward to the JSON file loader, whose exceptions pass through unchanged.
 */
#include "Velmor/AdminBin/Serializer.hpp"

namespace Velmor::AdminBin::Serializer {

Value LoadFile(const Source& source, const std::optional<std::string>&, const std::string& path) {
    return Velmor::JSON::LoadFile(source, path);
}

}  // namespace Velmor::AdminBin::Serializer

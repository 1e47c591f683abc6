// Velmor::AdminBin::Serializer: reads the panel's administrative data files.
//
// The files are JSON texts as Velmor::JSON::Dump writes them (the user
// database disk cache is one).  A handle is read from its current position;
// the caller keeps owning it.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "Velmor/Value.hpp"

namespace Velmor::AdminBin::Serializer {

/// An open descriptor to read from; the caller keeps owning it.
struct Handle {
    int fd;
};
/// A path or an open handle.
using Source = std::variant<Handle, std::string>;

/// The data of the file.  The second argument is unused (always nullopt);
/// `path` names the file in errors.  Throws on an unreadable file or a
/// malformed text.
Value LoadFile(const Source& source, const std::optional<std::string>& unused, const std::string& path);

}  // namespace Velmor::AdminBin::Serializer

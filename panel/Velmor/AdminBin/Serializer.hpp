// Velmor::AdminBin::Serializer: reads the panel's administrative data files.
//
// The files are JSON texts as Velmor::JSON::Dump writes them (the user
// database disk cache is one), read with Velmor::JSON::LoadFile.  A handle
// is read from its current position; the caller keeps owning it.
#pragma once

#include <optional>
#include <string>

#include "Velmor/JSON.hpp"
#include "Velmor/Value.hpp"

namespace Velmor::AdminBin::Serializer {

/// A path or an open handle.
using Source = Velmor::JSON::Source;
using Handle = Velmor::JSON::Handle;

/// The data of the file.  The second argument is unused (always nullopt);
/// `path` names the file in errors.  Throws as Velmor::JSON::LoadFile does
/// on an unreadable file or a malformed text.
Value LoadFile(const Source& source, const std::optional<std::string>& unused, const std::string& path);

}  // namespace Velmor::AdminBin::Serializer

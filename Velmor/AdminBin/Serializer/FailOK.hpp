// Velmor::AdminBin::Serializer::FailOK: the administrative file loader
// (Velmor::AdminBin::Serializer) for callers that must never fail.
//
// The serializer counts as loaded only once LoadModule() has loaded it in
// this process; LoadFile() never loads it by itself.
#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "Velmor/AdminBin/Serializer.hpp"
#include "Velmor/Value.hpp"

namespace Velmor::AdminBin::Serializer::FailOK {

/// 1 when the serializer is loaded (loading it now when needed), else 0.
/// Never throws; errno is left as it was.
int LoadModule();

/// The data of the file, or nullopt when the serializer is not loaded or
/// when loading the file fails in any way.  Never throws; errno is left as
/// it was.
std::optional<Value> LoadFile(const Source& source, const std::string& path);

/// Whether the serializer has been loaded.
bool is_loaded();
/// Set once the serializer is loaded (a test forgets it by assigning false).
inline std::atomic<bool> _loaded{false};

}  // namespace Velmor::AdminBin::Serializer::FailOK

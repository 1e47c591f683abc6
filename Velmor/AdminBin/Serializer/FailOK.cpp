#include "Velmor/AdminBin/Serializer/FailOK.hpp"

#include <atomic>
#include <exception>

#include "Velmor/ErrnoGuard.hpp"

namespace Velmor::AdminBin::Serializer::FailOK {

namespace {
// The serializer is part of the program, so loading it cannot fail; what
// counts is whether this process has asked for it.
}  // namespace

int LoadModule() {
    _loaded = true;
    return 1;
}

std::optional<Value> LoadFile(const Source& source, const std::string& path) {
    if (!_loaded) return std::nullopt;
    ErrnoGuard keep_errno;
    try {
        return Serializer::LoadFile(source, std::nullopt, path);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool is_loaded() { return _loaded; }

}  // namespace Velmor::AdminBin::Serializer::FailOK

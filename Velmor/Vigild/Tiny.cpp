#include "Velmor/Vigild/Tiny.hpp"

namespace Velmor::Vigild::Tiny {

// Not built yet: no suspension file is written.
std::optional<bool> suspend_service(std::string_view, std::optional<long>, std::optional<long>) {
    return std::nullopt;
}

}  // namespace Velmor::Vigild::Tiny

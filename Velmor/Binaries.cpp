#include "Velmor/Binaries.hpp"

#include "Velmor/detail/Runtime.hpp"

namespace Velmor::Binaries {

// Not built yet: knows no program, so every lookup throws.
std::string path(std::string_view name) {
    throw PlainError("The program “" + std::string(name) + "” is not a known binary.");
}

}  // namespace Velmor::Binaries

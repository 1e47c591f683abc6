#include "Velmor/Binaries.hpp"

#include "Velmor/detail/Runtime.hpp"

namespace Velmor::Binaries {

// Not built yet: knows only the I/O-priority tool; every other lookup throws.
std::string path(std::string_view name) {
    if (name == "ionice") return "/usr/bin/ionice";
    throw PlainError("The program “" + std::string(name) + "” is not a known binary.");
}

}  // namespace Velmor::Binaries

#include "Velmor/FHUtils/Autoflush.hpp"

#include "Velmor/ErrnoGuard.hpp"

namespace Velmor::FHUtils::Autoflush {

void enable(std::FILE* stream) {
    ErrnoGuard keep;
    if (stream != nullptr) {
        std::fflush(stream);
        std::setvbuf(stream, nullptr, _IONBF, 0);
    }
}

}  // namespace Velmor::FHUtils::Autoflush

#include "Velmor/Validate/Service.hpp"
#include "Velmor/LoadModule.hpp"

namespace Velmor::Validate::Service {

bool is_valid(std::string_view name) noexcept {
    if (name.empty()) return false;
    for (const unsigned char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-';
        if (!ok) return false;
    }
    return true;
}

VELMOR_REGISTER_MODULE("Velmor::Validate::Service") {}

}  // namespace Velmor::Validate::Service

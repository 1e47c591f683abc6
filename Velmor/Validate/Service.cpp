/*
 * Accepts or refuses a service name byte by byte. is_valid holds the rule, and validate_or_die
 * only adds the exception.
 */
#include "Velmor/Validate/Service.hpp"
#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Exception.hpp"
#include "Velmor/LoadModule.hpp"

namespace Velmor::Validate::Service {

bool is_valid(std::string_view name) noexcept {
    if (name.empty()) return false;
    for (const unsigned char c : name) {
        // Explicit ranges keep the answer independent of the locale, unlike isalnum; a byte from
        // 0x80 up fails, so accented letters are refused.
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-';
        if (!ok) return false;
    }
    return true;
}

void validate_or_die(std::string_view name) {
    if (is_valid(name)) return;
    // Created only on the failing path, before the exception is built.
    ErrnoGuard keep;
    // The name through the parameter: a name from outside is shown escaped.
    throw Exception::create("Params::Invalid", "“[name]” is not a valid service name.", Array{},
                            Object{{"name", std::string(name)}});
}

VELMOR_REGISTER_MODULE("Velmor::Validate::Service") {}

}  // namespace Velmor::Validate::Service

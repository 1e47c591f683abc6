#include "Velmor/UntrustedException.hpp"
#include "Velmor/detail/ErrorText.hpp"

#include <cstring>

namespace Velmor {

UntrustedException::UntrustedException(Options options)
    : std::runtime_error(options.string), opts_(std::move(options)) {}

Value UntrustedException::get(std::string_view name) const {
    const auto it = opts_.metadata.find(name);
    return it == opts_.metadata.end() ? Value() : it->second;
}

std::optional<int> UntrustedException::error() const {
    const Value e = get("error");
    if (!e.is_number()) return std::nullopt;
    const auto n = e.to_int();
    if (n <= 0 || n > 4095) return std::nullopt;
    return static_cast<int>(n);
}

std::string UntrustedException::error_text() const {
    const auto e = error();
    return e ? detail::error_message(*e) : std::string();
}

}  // namespace Velmor

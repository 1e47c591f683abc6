#include "Velmor/Locale/Utils/Fallback.hpp"
#include "Velmor/detail/Number.hpp"

#include <charconv>
#include <cstdint>

namespace Velmor::Locale::Utils::Fallback {

std::string interpolate_variables(std::string_view format, const std::vector<Value>& args) {
    std::string out;
    out.reserve(format.size());
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c == '~' && i + 1 < format.size() &&
            (format[i + 1] == '[' || format[i + 1] == ']' || format[i + 1] == '~' || format[i + 1] == ',')) {
            out += format[++i];
            continue;
        }
        if (c == '[' && format.substr(i).starts_with("[_")) {
            const std::size_t close = format.find(']', i);
            const std::string_view digits =
                close == std::string_view::npos ? std::string_view() : format.substr(i + 2, close - i - 2);
            if (const auto n = detail::parse_integer(digits, 1, INT64_MAX)) {
                if (static_cast<std::uint64_t>(*n) <= args.size()) out += args[static_cast<std::size_t>(*n - 1)].to_string();
                i = close;
                continue;
            }
        }
        out += c;
    }
    return out;
}

}  // namespace Velmor::Locale::Utils::Fallback

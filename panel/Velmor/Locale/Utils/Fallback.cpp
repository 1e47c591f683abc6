#include "Velmor/Locale/Utils/Fallback.hpp"

#include <charconv>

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
            std::size_t n = 0;
            const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
            if (!digits.empty() && ec == std::errc() && end == digits.data() + digits.size() && n >= 1) {
                if (n <= args.size()) out += args[n - 1].to_string();
                i = close;
                continue;
            }
        }
        out += c;
    }
    return out;
}

}  // namespace Velmor::Locale::Utils::Fallback

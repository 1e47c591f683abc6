#include "Velmor/detail/Text.hpp"

namespace Velmor::detail {

std::vector<std::string> split_lines(std::string_view text, TrailingEmptyLines trailing) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        lines.emplace_back(text.substr(0, nl));
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    if (trailing == TrailingEmptyLines::Drop) {
        while (!lines.empty() && lines.back().empty()) lines.pop_back();
    }
    return lines;
}

}  // namespace Velmor::detail

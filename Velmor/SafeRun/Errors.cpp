#include "Velmor/SafeRun/Errors.hpp"

namespace Velmor::SafeRun::Errors {

std::vector<std::string> split_lines(const std::optional<std::string>& text) {
    std::vector<std::string> lines;
    if (!text) return lines;
    std::size_t start = 0;
    while (start <= text->size()) {
        const auto nl = text->find('\n', start);
        if (nl == std::string::npos) {
            lines.push_back(text->substr(start));
            break;
        }
        lines.push_back(text->substr(start, nl - start));
        start = nl + 1;
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

std::optional<std::string> saferunallerrors(const Command& cmd) { return Simple::saferunallerrors(cmd); }
std::optional<std::string> saferunnoerror(const Command& cmd) { return Simple::saferunnoerror(cmd); }
std::optional<std::string> saferunonlyerrors(const Command& cmd) { return Simple::saferunonlyerrors(cmd); }

std::vector<std::string> saferunallerrors_lines(const Command& cmd) { return split_lines(saferunallerrors(cmd)); }
std::vector<std::string> saferunnoerror_lines(const Command& cmd) { return split_lines(saferunnoerror(cmd)); }
std::vector<std::string> saferunonlyerrors_lines(const Command& cmd) { return split_lines(saferunonlyerrors(cmd)); }

}  // namespace Velmor::SafeRun::Errors

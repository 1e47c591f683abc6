#include "Velmor/SafeRun/Errors.hpp"

#include "Velmor/detail/Text.hpp"

namespace Velmor::SafeRun::Errors {

std::vector<std::string> split_lines(const std::optional<std::string>& text) {
    if (!text) return {};
    return detail::split_lines(*text);
}

std::optional<std::string> saferunallerrors(const Command& cmd) { return Simple::saferunallerrors(cmd); }
std::optional<std::string> saferunnoerror(const Command& cmd) { return Simple::saferunnoerror(cmd); }
std::optional<std::string> saferunonlyerrors(const Command& cmd) { return Simple::saferunonlyerrors(cmd); }

std::vector<std::string> saferunallerrors_lines(const Command& cmd) { return split_lines(saferunallerrors(cmd)); }
std::vector<std::string> saferunnoerror_lines(const Command& cmd) { return split_lines(saferunnoerror(cmd)); }
std::vector<std::string> saferunonlyerrors_lines(const Command& cmd) { return split_lines(saferunonlyerrors(cmd)); }

}  // namespace Velmor::SafeRun::Errors

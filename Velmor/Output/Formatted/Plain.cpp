#include "Velmor/Output/Formatted/Plain.hpp"

namespace Velmor {
std::string Output::Formatted::Plain::_indent() const {
    std::string out;
    for (int i = 0; i < _indent_level; ++i) out += INDENT_UNIT;
    return out;
}
std::string Output::Formatted::Plain::_format_text(std::string_view, std::string_view text) const { return std::string(text); }
}  // namespace Velmor

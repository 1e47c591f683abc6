#include "Velmor/Output/Formatted/Terminal.hpp"

#include "Velmor/Runtime.hpp"

namespace Velmor {
bool Output::Formatted::Terminal::_disable_color() { throw PlainError("not yet"); }
void Output::Formatted::Terminal::_clear_cache() {}
bool Output::Formatted::Terminal::_try_to_load_solarize() { throw PlainError("not yet"); }
std::string Output::Formatted::Terminal::_format_text(std::string_view c, std::string_view t) const { return Plain::_format_text(c, t); }
}  // namespace Velmor

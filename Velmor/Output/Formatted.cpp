#include "Velmor/Output/Formatted.hpp"

#include "Velmor/Runtime.hpp"

namespace Velmor {
Output::Formatted::Formatted(Options options) : Output(std::move(options)) { reset(); }
Value Output::Formatted::message(std::string_view, const Value&, const Value&, int, int) { throw PlainError("not yet"); }
std::string Output::Formatted::format_message(std::string_view c, std::string_view t) const { return _format_text(c.empty() ? COLOR_DEFAULT : c, t); }
bool Output::Formatted::reset() { _indent_level = 0; _last_message_had_newline = true; return true; }
void Output::Formatted::_safe_render_message(const Value&, std::string_view, int, int) { throw PlainError("not yet"); }
std::string Output::Formatted::parent_columns() { throw PlainError("not yet"); }
}  // namespace Velmor

#include "Velmor/Output/Formatted/HTML.hpp"

#include "Velmor/Runtime.hpp"

namespace Velmor {
std::string Output::Formatted::HTML::escape(std::string_view) { throw PlainError("not yet"); }
std::string Output::Formatted::HTML::_indent() const { throw PlainError("not yet"); }
std::string Output::Formatted::HTML::_format_text(std::string_view, std::string_view) const { throw PlainError("not yet"); }
}  // namespace Velmor

// Velmor::Output::Formatted::HTML: formatted output as HTML fragments, for
// callers that show the command's output in a web page.  Every text is
// escaped; a line ends with "<br />" and a line break; colours become
// styled spans.
#pragma once

#include "Velmor/Output/Formatted.hpp"

namespace Velmor {

class Output::Formatted::HTML : public Output::Formatted {
  public:
    using Formatted::Formatted;

    /// The text with &, <, >, " and ' as entities.
    static std::string escape(std::string_view text);

  protected:
    std::string _indent() const override;
    std::string_view _new_line() const override { return "<br />\n"; }
    std::string _format_text(std::string_view colour, std::string_view text) const override;
};

}  // namespace Velmor

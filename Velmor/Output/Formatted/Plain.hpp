// Velmor::Output::Formatted::Plain: formatted output as plain text.
#pragma once

#include "Velmor/Output/Formatted.hpp"

namespace Velmor {

class Output::Formatted::Plain : public Output::Formatted {
  public:
    /// One level of indentation.
    static constexpr std::string_view INDENT_UNIT = "    ";

    using Formatted::Formatted;

  protected:
    std::string _indent() const override;
    std::string_view _new_line() const override { return "\n"; }
    std::string _format_text(std::string_view colour, std::string_view text) const override;
};

}  // namespace Velmor

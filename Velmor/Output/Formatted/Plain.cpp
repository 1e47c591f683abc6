/*
 * Supplies the indentation and the uncoloured text for formatted output, and registers a factory
 * under the module name so that the object can be created by name.
 */
#include "Velmor/Output/Formatted/Plain.hpp"

#include "Velmor/LoadModule.hpp"

namespace Velmor {

std::string Output::Formatted::Plain::_indent() const {
    std::string out;
    // Level 2 gives eight spaces; a level of zero or below gives none.
    for (int i = 0; i < _indent_level; ++i) out += INDENT_UNIT;
    return out;
}

std::string Output::Formatted::Plain::_format_text(std::string_view, std::string_view text) const {
    return std::string(text);
}

VELMOR_REGISTER_MODULE("Velmor::Output::Formatted::Plain") {
    LoadModule::provide<Output::Factory>("Velmor::Output::Formatted::Plain", "new", [](Output::Options options) -> std::unique_ptr<Output> {
        return std::make_unique<Output::Formatted::Plain>(std::move(options));
    });
}

}  // namespace Velmor

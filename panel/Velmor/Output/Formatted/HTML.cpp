#include "Velmor/Output/Formatted/HTML.hpp"

#include "Velmor/LoadModule.hpp"

namespace Velmor {

namespace {
std::string_view css_colour(std::string_view colour) {
    if (colour.find("red") != std::string_view::npos) return "#c00";
    if (colour.find("yellow") != std::string_view::npos) return "#b58900";
    if (colour.find("green") != std::string_view::npos) return "#080";
    if (colour.find("cyan") != std::string_view::npos) return "#2aa198";
    if (colour.find("blue") != std::string_view::npos) return "#268bd2";
    return {};
}
}  // namespace

std::string Output::Formatted::HTML::escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string Output::Formatted::HTML::_indent() const {
    std::string out;
    for (int i = 0; i < _indent_level; ++i) out += "&nbsp;&nbsp;&nbsp;&nbsp;";
    return out;
}

std::string Output::Formatted::HTML::_format_text(std::string_view colour, std::string_view text) const {
    const std::string body = escape(text);
    const std::string_view css = css_colour(colour);
    const bool bold = colour.find("bold") != std::string_view::npos;
    if (css.empty() && !bold) return body;
    std::string style;
    if (!css.empty()) style += "color:" + std::string(css) + ";";
    if (bold) style += "font-weight:bold;";
    return "<span style=\"" + style + "\">" + body + "</span>";
}

VELMOR_REGISTER_MODULE("Velmor::Output::Formatted::HTML") {
    LoadModule::provide<Output::Factory>("Velmor::Output::Formatted::HTML", "new", [](Output::Options options) -> std::unique_ptr<Output> {
        return std::make_unique<Output::Formatted::HTML>(std::move(options));
    });
}

}  // namespace Velmor

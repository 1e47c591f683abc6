/*
 * Three splitters that copy each piece into a string of its own, so the result does not depend on
 * the viewed text staying alive.
 */
#include "Velmor/detail/Text.hpp"

namespace Velmor::detail {

std::vector<std::string> split_lines(std::string_view text, TrailingEmptyLines trailing) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        // For "a\nb" the first pass finds 1, stores "a" and leaves "b"; the second finds no
        // newline, stores the rest and stops.
        const auto nl = text.find('\n');
        lines.emplace_back(text.substr(0, nl));
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    if (trailing == TrailingEmptyLines::Drop) {
        while (!lines.empty() && lines.back().empty()) lines.pop_back();
    }
    return lines;
}

std::vector<std::string> split_on(std::string_view text, std::string_view separator) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        // An empty separator would match without ever advancing, so it counts as not found and the
        // whole text is one field. Empty text gives one empty field.
        const std::size_t at = separator.empty() ? std::string_view::npos : text.find(separator, start);
        out.emplace_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return out;
        start = at + separator.size();
    }
}

std::vector<std::string> split_fields(std::string_view text, std::size_t at_most) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size() && out.size() < at_most) {
        while (i < text.size() && blank(text[i])) ++i;
        if (i >= text.size()) break;
        // The last permitted field keeps its inner and trailing blanks: "a b  c" with at_most 2
        // gives "a" and "b  c".
        if (out.size() + 1 == at_most) {
            out.emplace_back(text.substr(i));
            break;
        }
        const std::size_t start = i;
        while (i < text.size() && !blank(text[i])) ++i;
        out.emplace_back(text.substr(start, i - start));
    }
    return out;
}

}  // namespace Velmor::detail

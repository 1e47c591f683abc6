/*
 * Pads, cuts and folds text by character count. bare_wrap() takes the words and paragraph marks
 * from tokens_of() and gathers them into lines, and wrap() adds the final separator. ASCII text
 * takes a shortcut in which bytes and characters are the same; other text goes through UTF8.
 */
#include "Velmor/StringFunc/Fmt.hpp"

#include <algorithm>
#include <vector>

#include "Velmor/UTF8.hpp"

namespace Velmor::StringFunc::Fmt {

namespace {

constexpr char PAD = ' ';
constexpr std::string_view JOIN = " ";

bool is_ascii(std::string_view text) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative and pass as
    // ASCII.
    return std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

std::size_t chars_of(std::string_view text) { return is_ascii(text) ? text.size() : UTF8::char_count(text); }

// The tokens of the text: words split at white space, with every empty line
// (two separators in a row, blanks between them allowed) kept as an empty
// token that stands for a paragraph break.
std::vector<std::string_view> tokens_of(std::string_view text) {
    // The tokens are views into text, so they are valid only as long as its storage.
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (i < text.size()) {
        if (blank(text[i])) {
            std::size_t breaks = 0;
            while (i < text.size() && blank(text[i])) breaks += text[i++] == '\n';
            // "a\n \n\nb" gives "a", "", "b": a longer gap is still one break. Gaps at the start
            // or end give none, so an empty token has a word on both sides.
            if (breaks >= 2 && !tokens.empty() && i < text.size()) tokens.emplace_back();
            continue;
        }
        const std::size_t start = i;
        while (i < text.size() && !blank(text[i])) ++i;
        tokens.push_back(text.substr(start, i - start));
    }
    return tokens;
}

}  // namespace

std::string fixed_length(std::string_view text, std::optional<std::size_t> length, int alignment) {
    if (!length || *length == 0) return std::string(text);
    std::string cut;
    std::size_t count = 0;
    if (is_ascii(text)) {
        cut = text.substr(0, std::min(*length, text.size()));
        count = cut.size();
    } else {
        auto chars = UTF8::get_unicode_as_character_list(text);
        if (chars.size() > *length) chars.resize(*length);
        for (const auto& c : chars) cut += c;
        count = chars.size();
    }
    if (count >= *length) return cut;
    const std::string pad(*length - count, PAD);
    // With length 5, "abc" becomes "abc  ", or "  abc" for ALIGN_RIGHT.
    return alignment == ALIGN_RIGHT ? pad + cut : cut + pad;
}

std::string bare_wrap(std::string_view text, std::size_t max_width) {
    std::string result;
    std::string line;
    std::size_t line_chars = 0;
    const auto flush = [&] {
        if (!result.empty()) result += LINE_SEPARATOR;
        result += line;
    };
    for (const std::string_view token : tokens_of(text)) {
        const bool paragraph = token.empty();
        const std::size_t token_chars = chars_of(token);
        // The test for an empty line lets an overlong first word start its line without flushing a
        // blank one before it. With width 4, "aa bb cc" becomes "aa bb" and "cc": 2 + 2 is not
        // above 4, but 4 + 2 is.
        if (paragraph || (!line.empty() && line_chars + token_chars > max_width)) {
            flush();
            if (paragraph) {
                // This ends the blank line; the next flush() adds another separator, so "a" and
                // "b" come out as "a\n\nb".
                result += LINE_SEPARATOR;
                line.clear();
                line_chars = 0;
            } else {
                line = token;
                line_chars = token_chars;
            }
            continue;
        }
        if (!line.empty()) line += JOIN;
        line += token;
        line_chars += token_chars;
    }
    if (!line.empty()) flush();
    return result;
}

std::string wrap(std::string_view text, std::size_t max_width) {
    std::string out = bare_wrap(text, max_width);
    out += LINE_SEPARATOR;
    return out;
}

}  // namespace Velmor::StringFunc::Fmt

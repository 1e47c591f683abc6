/*
 * Turns bytes into code points and back, with one decoder behind the reading side. decode_one
 * judges the sequence at the front of a text; each_character repeats it to the end, replacing a
 * failure by a one-byte U+FFFD. The list, count and join functions differ in what their callback
 * collects. first_invalid and sequence_length call decode_one directly because they must see the
 * failure. append_utf8 is the encoder.
 */
#include "Velmor/UTF8.hpp"

#include "Velmor/detail/Text.hpp"

namespace Velmor::UTF8 {

namespace {

// Decodes the sequence at the start of `text`; 0 bytes when it is not
// well-formed.
struct Decoded {
    std::size_t length;
    char32_t code_point;
};

// Takes the payload bits of the lead byte, then shifts in six bits per continuation byte: E2 82 AC
// gives 2, 0x82, 0x20AC. Callers must test the length, since code point 0 is also a valid result.
Decoded decode_one(std::string_view text) {
    if (text.empty()) return {0, 0};
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char b0 = byte(0);
    if (b0 < 0x80) return {1, b0};
    std::size_t n;
    char32_t cp;
    char32_t min;
    // C0 and C1 are left out because they could start only overlong forms.
    if (b0 >= 0xc2 && b0 <= 0xdf) {
        n = 2, cp = b0 & 0x1f, min = 0x80;
    } else if (b0 >= 0xe0 && b0 <= 0xef) {
        n = 3, cp = b0 & 0x0f, min = 0x800;
    } else if (b0 >= 0xf0 && b0 <= 0xf4) {
        n = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return {0, 0};
    }
    // Must come before the loop, which would otherwise read past the end of the view.
    if (text.size() < n) return {0, 0};
    for (std::size_t i = 1; i < n; ++i) {
        if ((byte(i) & 0xc0) != 0x80) return {0, 0};
        cp = (cp << 6) | (byte(i) & 0x3f);
    }
    // E0 80 80 decodes to 0, below min 0x800, so it is refused as overlong; ED A0 80 decodes to
    // the surrogate 0xD800.
    if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return {0, 0};
    return {n, cp};
}

// Calls f(bytes of one character, its code point) for each character; a
// byte that starts no well-formed sequence is one character, U+FFFD.
template <typename F>
void each_character(std::string_view text, F&& f) {
    while (!text.empty()) {
        Decoded d = decode_one(text);
        // Consumes one byte, not the whole failed sequence: E2 82 41 gives U+FFFD, U+FFFD, "A".
        if (d.length == 0) d = {1, REPLACEMENT_CHARACTER};
        f(text.substr(0, d.length), d.code_point);
        text.remove_prefix(d.length);
    }
}


}  // namespace

std::size_t sequence_length(std::string_view text) { return decode_one(text).length; }

std::size_t first_invalid(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        // ASCII runs are the common case.
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        std::size_t n = decode_one(text.substr(pos)).length;
        // pos stands on the start of a sequence here, so a truncated one is reported at its lead
        // byte.
        if (n == 0) return pos;
        pos += n;
    }
    return std::string_view::npos;
}

std::vector<char32_t> get_unicode_as_code_point_list(std::string_view text) {
    std::vector<char32_t> out;
    each_character(text, [&](std::string_view, char32_t cp) { out.push_back(cp); });
    return out;
}

std::size_t char_count(std::string_view text) {
    std::size_t n = 0;
    each_character(text, [&](std::string_view, char32_t) { ++n; });
    return n;
}

std::vector<std::string> get_unicode_as_character_list(std::string_view text) {
    std::vector<std::string> out;
    each_character(text, [&](std::string_view bytes, char32_t) { out.emplace_back(bytes); });
    return out;
}

std::u32string get_unicode_string_from_bytes_string(const std::vector<std::string_view>& texts) {
    std::u32string out;
    bool first = true;
    for (std::string_view text : texts) {
        if (!first) each_character(JOIN_SEPARATOR, [&](std::string_view, char32_t cp) { out += cp; });
        first = false;
        // Each text is decoded on its own: C3 ending one text and A9 starting the next give two
        // U+FFFD, not one character.
        each_character(text, [&](std::string_view, char32_t cp) { out += cp; });
    }
    return out;
}

std::string get_bytes_string_from_unicode_string(const std::vector<std::u32string_view>& texts) {
    const auto encoded = [](std::u32string_view text) {
        std::string out;
        for (char32_t cp : text) append_utf8(out, cp);
        return out;
    };
    return detail::join_mapped(texts, JOIN_SEPARATOR, encoded);
}

void append_utf8(std::string& out, char32_t cp) {
    // Replaced before the branches, so that U+FFFD is encoded by the three-byte case as EF BF BD.
    if (cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) cp = REPLACEMENT_CHARACTER;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xc0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xe0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    }
}

}  // namespace Velmor::UTF8

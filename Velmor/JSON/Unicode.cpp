#include "Velmor/JSON/Unicode.hpp"

#include <cstring>

#include <fmt/format.h>

#include "Velmor/detail/Runtime.hpp"
#include "Velmor/UTF8.hpp"

namespace Velmor::JSON::Unicode {

namespace {

// The code of a "\uXXXX" escape at `at` (pointing at the backslash), or -1.
long escape_at(const std::string& text, std::size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
    long code = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const int h = hex_digit_value(text[i]);
        if (h < 0) return -1;
        code = code << 4 | h;
    }
    return code;
}

[[noreturn]] void refuse(const char* what, long code) {
    throw PlainError(fmt::format("Invalid JSON Unicode escape: {} \\u{:04x}", what, code));
}

}  // namespace

int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string _decode_surrogates(std::uint32_t lead, std::uint32_t trail) {
    std::string out;
    UTF8::append_utf8(out, 0x10000 + ((lead - 0xD800) << 10) + (trail - 0xDC00));
    return out;
}

std::size_t replace_unicode_escapes_with_utf8(std::string& text) {
    std::string out;
    std::size_t replaced = 0;
    std::size_t copied = 0;  // text[0, copied) is in `out` already
    std::size_t i = text.find('\\');
    while (i != std::string::npos && i + 1 < text.size()) {
        const long code = escape_at(text, i);
        if (code < 0) {
            // Any other escape, "\\" included, takes its next character
            // with it: a "\u" after an escaped backslash is no escape.
            i = text.find('\\', i + 2);
            continue;
        }
        if (replaced == 0) out.reserve(text.size());
        out.append(text, copied, i - copied);
        std::size_t next = i + 6;
        if ((code & 0xFC00) == 0xDC00) refuse("trail surrogate without a lead", code);
        if ((code & 0xFC00) == 0xD800) {
            const long trail = escape_at(text, next);
            if (trail < 0) refuse("lead surrogate not followed by an escape", code);
            if ((trail & 0xFC00) != 0xDC00) refuse("lead surrogate not followed by a trail surrogate", code);
            out += _decode_surrogates(static_cast<std::uint32_t>(code), static_cast<std::uint32_t>(trail));
            next += 6;
            replaced += 2;
        } else if (code < 32 || code == 92 || code == 34) {
            // Left for the parser: a raw control character, backslash or
            // quote would change the text's structure.
            out.append(text, i, 6);
            ++replaced;
        } else {
            UTF8::append_utf8(out, static_cast<char32_t>(code));
            ++replaced;
        }
        copied = next;
        i = text.find('\\', next);
    }
    if (replaced == 0) return 0;
    out.append(text, copied, std::string::npos);
    text = std::move(out);
    return replaced;
}

}  // namespace Velmor::JSON::Unicode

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

namespace {

// One pass over the escapes of `text`.  The checking pass refuses a bad
// surrogate, changes nothing and tells whether there may be anything to
// replace.  The writing pass (run after a checking one) counts the escapes
// replaced and moves the text up over each, in place: the UTF-8 bytes of an
// escape are never longer than the escape.
template <bool Write>
std::size_t escape_pass(std::string& text) {
    std::size_t replaced = 0;
    std::size_t copied = 0;  // text[0, copied) stands at [0, written)
    std::size_t written = 0;
    auto keep_up_to = [&](std::size_t at) {
        if (Write && written != copied) std::memmove(&text[written], &text[copied], at - copied);
        written += at - copied;
    };
    std::size_t i = text.find('\\');
    while (i != std::string::npos && i + 1 < text.size()) {
        // Only a surrogate can be refused: the checking pass looks closer at
        // nothing else.  (Stepping over two bytes of an escape is enough to
        // keep in step: no escape holds a backslash past its second byte.)
        if (!Write && (text[i + 1] != 'u' || i + 2 >= text.size() || (text[i + 2] | 0x20) != 'd')) {
            if (text[i + 1] == 'u') ++replaced;  // at most: a count for "any?"
            i = text.find('\\', i + 2);
            continue;
        }
        const long code = escape_at(text, i);
        if (code < 0) {
            // Any other escape, "\\" included, takes its next character
            // with it: a "\u" after an escaped backslash is no escape.
            i = text.find('\\', i + 2);
            continue;
        }
        std::size_t next = i + 6;
        std::string bytes;  // at most 4: no allocation
        if ((code & 0xFC00) == 0xDC00) refuse("trail surrogate without a lead", code);
        if ((code & 0xFC00) == 0xD800) {
            const long trail = escape_at(text, next);
            if (trail < 0) refuse("lead surrogate not followed by an escape", code);
            if ((trail & 0xFC00) != 0xDC00) refuse("lead surrogate not followed by a trail surrogate", code);
            if (Write) bytes = _decode_surrogates(static_cast<std::uint32_t>(code), static_cast<std::uint32_t>(trail));
            next += 6;
            replaced += 2;
        } else if (code < 32 || code == 92 || code == 34) {
            // Left for the parser: a raw control character, backslash or
            // quote would change the text's structure.
            i = text.find('\\', next);
            ++replaced;
            continue;
        } else {
            if (Write) UTF8::append_utf8(bytes, static_cast<char32_t>(code));
            ++replaced;
        }
        keep_up_to(i);
        if (Write) std::memcpy(&text[written], bytes.data(), bytes.size());
        written += bytes.size();
        copied = next;
        i = text.find('\\', next);
    }
    if (Write && copied != 0) {
        keep_up_to(text.size());
        text.resize(written);
    }
    return replaced;
}

}  // namespace

std::size_t replace_unicode_escapes_with_utf8(std::string& text) {
    // Checked whole first, so that a refused text is left as it was.
    if (escape_pass<false>(text) == 0) return 0;
    return escape_pass<true>(text);
}

}  // namespace Velmor::JSON::Unicode

// Velmor::JSON::Unicode: "\uXXXX" escapes of a JSON text turned into UTF-8
// bytes before the parse, so that strings stay byte strings.
//
// Only real escapes count: a "\u" whose backslash is itself escaped
// ("\\u00e9", a literal backslash and "u00e9") is left alone.  Escapes of
// control characters, the backslash and the double quote stay escapes (the
// parser decodes them).  A surrogate pair becomes one 4-byte sequence; a
// lone or unpaired surrogate is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Velmor::JSON::Unicode {

/// Rewrites `text` in place; the number of escapes replaced.  Throws
/// PlainError (naming the code) for a trail surrogate without a lead, a lead
/// not followed by a trail escape, or a lead at the end; `text` is then left
/// unchanged.
std::size_t replace_unicode_escapes_with_utf8(std::string& text);

/// The value of a hexadecimal digit, or -1.
int hex_digit_value(char c);

/// UTF-8 bytes of the code point of a surrogate pair.
std::string _decode_surrogates(std::uint32_t lead, std::uint32_t trail);

}  // namespace Velmor::JSON::Unicode

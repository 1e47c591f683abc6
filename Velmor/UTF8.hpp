// Velmor::UTF8: counting and splitting UTF-8 text by Unicode character.
//
// Text is bytes.  Well-formed UTF-8 is RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF.  These helpers never fail: each byte
// that does not start a well-formed sequence counts as one character of its
// own (as a code point it is U+FFFD; as a one-character text it is that
// byte), so that counting, splitting and joining the pieces again loses no
// byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Velmor::UTF8 {

/// The separator that the two joining conversions put between their texts.
inline constexpr std::string_view JOIN_SEPARATOR = "";
inline constexpr char32_t REPLACEMENT_CHARACTER = U'\uFFFD';

/// The Unicode code points of the text, in order.
std::vector<char32_t> get_unicode_as_code_point_list(std::string_view text);
/// The number of code points.
std::size_t char_count(std::string_view text);
/// One text per code point, each the UTF-8 bytes of that one character.
std::vector<std::string> get_unicode_as_character_list(std::string_view text);
/// The texts joined (JOIN_SEPARATOR), as a sequence of Unicode characters.
std::u32string get_unicode_string_from_bytes_string(const std::vector<std::string_view>& texts);
/// The character texts joined (JOIN_SEPARATOR), as UTF-8 bytes; a code point
/// that has no UTF-8 form (a surrogate, above U+10FFFF) becomes U+FFFD.
std::string get_bytes_string_from_unicode_string(const std::vector<std::u32string_view>& texts);

/// Length of the well-formed UTF-8 sequence at the start of `text`, or 0
/// when it does not start with one (or is empty).
std::size_t sequence_length(std::string_view text);
/// Offset of the first byte that is not part of a well-formed sequence, or
/// std::string_view::npos when the whole text is well-formed UTF-8.
std::size_t first_invalid(std::string_view text);
inline bool is_well_formed(std::string_view text) { return first_invalid(text) == std::string_view::npos; }

/// Appends the UTF-8 bytes of a code point; one without a UTF-8 form (a
/// surrogate, above U+10FFFF) is written as U+FFFD.
void append_utf8(std::string& out, char32_t cp);

}  // namespace Velmor::UTF8

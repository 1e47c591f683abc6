// Velmor::StringFunc::Fmt: text laid out for fixed-width display.
//
// Widths count characters, not bytes: UTF-8 text is measured and cut by
// character (Velmor::UTF8), so a column or a wrapped line never ends inside
// a multi-byte character.  Pure functions; nothing here fails.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Velmor::StringFunc::Fmt {

inline constexpr int ALIGN_LEFT = 0;
inline constexpr int ALIGN_RIGHT = 1;

/// The separator between lines (the process's record separator).
inline constexpr std::string_view LINE_SEPARATOR = "\n";

/// The text cut or padded to exactly `length` characters: right-aligned
/// with spaces in front for ALIGN_RIGHT, else left-aligned and filled with
/// spaces on the right.  Without a length (none or 0) the text unchanged.
std::string fixed_length(std::string_view text, std::optional<std::size_t> length, int alignment = ALIGN_LEFT);

/// The text folded into lines at white space, without a final line
/// separator: a word joins the line while the line's words (the single
/// blanks between them not counted) stay within `max_width` characters.  A
/// word longer than the width stands alone on its line; an empty line
/// between paragraphs is kept.  A width of 0 puts every word on a line of
/// its own.
std::string bare_wrap(std::string_view text, std::size_t max_width);

/// bare_wrap() followed by one line separator.
std::string wrap(std::string_view text, std::size_t max_width);

}  // namespace Velmor::StringFunc::Fmt

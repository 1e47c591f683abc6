// Velmor::Term::ANSIColor: ANSI escape sequences (SGR) from colour and
// attribute names.
//
// Names: clear/reset, bold, dark/faint, italic, underline/underscore,
// blink, reverse, concealed; black red green yellow blue magenta cyan white,
// each also as bright_NAME, on_NAME and on_bright_NAME; ansiN and on_ansiN
// (N 0-255, the 256-colour table); rgbRGB and on_rgbRGB (each digit 0-5,
// the colour cube); greyN and on_greyN (N 0-23).  Names are separated by
// white space or commas.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Velmor::Term::ANSIColor {

/// The sequence that ends a coloured run.
inline constexpr std::string_view ANSI_RESET = "\x1b[0m";

/// The escape sequence for the names ("" for none).  Throws PlainError
/// naming the first name it does not know.
std::string color(std::string_view names);

/// The text between the escape sequence of `names` and ANSI_RESET; the
/// text unchanged when `names` is empty.  Throws as color().
std::string colored(std::string_view text, const std::vector<std::string>& names);

}  // namespace Velmor::Term::ANSIColor

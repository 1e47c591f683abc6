// Velmor::UTF8::Strict: the check applied to text that must be well-formed
// UTF-8 before it is decoded as such (RFC 3629; see Velmor/UTF8.hpp).
#pragma once

#include <cstddef>
#include <string>

namespace Velmor::UTF8::Strict {

/// Decodes `text` in place as UTF-8 and returns it.  Text is kept as UTF-8
/// bytes, so a well-formed text is left exactly as it is.  Throws
/// PlainError when it is not well-formed, naming the offset of the first bad
/// byte and showing at most the first SHOWN_BYTES bytes in escaped hex;
/// errno is left as it was.
std::string& decode(std::string& text);

/// How much of a malformed text the error shows.
inline constexpr std::size_t SHOWN_BYTES = 64;

}  // namespace Velmor::UTF8::Strict

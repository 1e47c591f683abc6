// Velmor::detail number parsing: the one strict parser of PIDs and of the
// numbers in options, settings and program output.
//
// Nothing here skips blanks, accepts a '+', reads hexadecimal or narrows a
// value silently: a text is a number only when its digits say so exactly.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace Velmor::detail {

/// The largest PID Linux can hand out (PID_MAX_LIMIT on 64-bit systems).
inline constexpr pid_t PID_MAX = 4194304;

/// The PID in a PID file or a program's output: the leading digits of the
/// first line (after optional blanks) count, anything after them is ignored.
/// No digits, overflow, a value below 2 or above PID_MAX: none, so such a
/// "PID" is never signalled.
std::optional<pid_t> parse_pid(std::string_view text) noexcept;

/// True when `text` is one or more decimal digits and nothing else.
bool is_decimal_digits(std::string_view text) noexcept;

/// The whole of `text` as a decimal integer within [min, max]: digits, with
/// a leading '-' only when min is negative.  Not a number or out of range:
/// none (use parse_integer_or_throw where the caller must say why).
std::optional<std::int64_t> parse_integer(std::string_view text, std::int64_t min, std::int64_t max) noexcept;

/// parse_integer, failing loudly: throws Velmor::PlainError whose text names
/// `what` (an option such as "--restart-attempt", or a file), quotes the
/// text and says whether it is no whole number or out of [min, max].
std::int64_t parse_integer_or_throw(std::string_view text, std::string_view what, std::int64_t min,
                                    std::int64_t max);

}  // namespace Velmor::detail

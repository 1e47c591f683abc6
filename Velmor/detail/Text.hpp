// Velmor::detail text helpers that the standard library lacks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Velmor::detail {

/// What split_lines does with empty lines at the end of the text.
enum class TrailingEmptyLines {
    Drop,  // as a split on newlines drops empty trailing fields: "a\n\n" is {"a"}
    Keep,  // the lines of a file, blank ones included: "a\n\n" is {"a", ""}
};

/// `text` split at every "\n", without the line ends.  The text after the
/// last "\n" is a line only when it is not empty.  Never fails but for memory.
std::vector<std::string> split_lines(std::string_view text, TrailingEmptyLines trailing = TrailingEmptyLines::Drop);

/// `text` split at every occurrence of `separator` (taken literally), empty
/// fields kept: "a,,b" at "," is {"a", "", "b"}.
std::vector<std::string> split_on(std::string_view text, std::string_view separator);

/// At most `at_most` fields of `text` split at runs of white space, leading
/// white space ignored; the last field takes the rest of the text.
std::vector<std::string> split_fields(std::string_view text, std::size_t at_most);

/// The texts `to_text` makes of the items, joined by `separator`.  (A
/// transformed range handed to fmt::join says the same, but clang 14 cannot
/// compile the ranges of g++ 12's standard library, and both must build.)
template <class Range, class ToText>
std::string join_mapped(const Range& items, std::string_view separator, ToText to_text) {
    std::string out;
    bool first = true;
    for (const auto& item : items) {
        if (!first) out += separator;
        first = false;
        out += to_text(item);
    }
    return out;
}

/// The texts joined by `separator`.
template <class Range>
std::string join(const Range& items, std::string_view separator) {
    return join_mapped(items, separator, [](const auto& item) -> std::string_view { return item; });
}

}  // namespace Velmor::detail

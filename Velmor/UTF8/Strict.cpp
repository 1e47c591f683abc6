#include "Velmor/UTF8/Strict.hpp"

#include <fmt/format.h>

#include "Velmor/Encoder/ASCII.hpp"
#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/UTF8.hpp"

namespace Velmor::UTF8::Strict {

std::string& decode(std::string& text) {
    std::size_t bad = first_invalid(text);
    if (bad == std::string_view::npos) return text;
    ErrnoGuard keep_errno;
    // Only the start of the text is shown: the whole of it may be large,
    // and it may hold data that does not belong in a log.
    std::string_view shown = std::string_view(text).substr(0, SHOWN_BYTES);
    throw PlainError(fmt::format("The text is not valid UTF-8 (first bad byte at offset {} of {}): \"{}\"{}", bad,
                                 text.size(), Encoder::ASCII::to_hex(shown),
                                 text.size() > shown.size() ? " ..." : ""));
}

}  // namespace Velmor::UTF8::Strict

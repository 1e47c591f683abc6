/*
 * Turns the current call stack into text and appends it to a message, at most 48 raw frames deep.
 */
#include "Velmor/Carp.hpp"

#include <execinfo.h>

#include "Velmor/Backtrace.hpp"
#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/LoadModule.hpp"

namespace Velmor::Carp {

std::string safe_longmess(std::string_view text) {
    ErrnoGuard keep;
    void* frames[48];
    const int n = ::backtrace(frames, 48);
    std::string out(text);
    // Frame 0 is this function: the trace starts at its caller.
    const auto texts = Backtrace::frame_texts(frames + 1, n - 1);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // With callers f and g: "text at f", then "called from g" on an indented line.
        out += i == 0 ? " at " : "\n\tcalled from ";
        out += texts[i];
    }
    out += '\n';
    return out;
}

VELMOR_REGISTER_MODULE("Velmor::Carp") {}

}  // namespace Velmor::Carp

#include "Velmor/Carp.hpp"

#include <execinfo.h>

#include <cstdlib>
#include <memory>

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/LoadModule.hpp"

namespace Velmor::Carp {

std::string safe_longmess(std::string_view text) {
    ErrnoGuard keep;
    void* frames[48];
    const int n = ::backtrace(frames, 48);
    std::string out(text);
    std::unique_ptr<char*, decltype(&std::free)> symbols(::backtrace_symbols(frames, n), &std::free);
    // Frame 0 is this function: the trace starts at its caller.
    for (int i = 1; i < n; ++i) {
        out += i == 1 ? " at " : "\n\tcalled from ";
        out += symbols ? symbols.get()[i] : "?";
    }
    out += '\n';
    return out;
}

VELMOR_REGISTER_MODULE("Velmor::Carp") {}

}  // namespace Velmor::Carp

#include "Velmor/detail/Warn.hpp"

#include <unistd.h>

#include "Velmor/detail/ErrnoGuard.hpp"
#include "Velmor/detail/Io.hpp"

namespace Velmor::detail {

void warn(std::string_view text) noexcept {
    ErrnoGuard keep;
    try {
        std::string line(text);
        if (line.empty() || line.back() != '\n') line += '\n';
        if (warn_handler) {
            warn_handler(line);
            return;
        }
        write_all(STDERR_FILENO, line);
    } catch (const std::exception&) {
        // A warning that cannot be issued (no memory, a failing handler)
        // must not turn into a failure of its caller.
    }
}

}  // namespace Velmor::detail

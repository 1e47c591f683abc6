#include "Velmor/detail/Warn.hpp"

#include <unistd.h>

#include "Velmor/ErrnoGuard.hpp"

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
        std::string_view rest = line;
        while (!rest.empty()) {
            const ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            rest.remove_prefix(static_cast<std::size_t>(n));
        }
    } catch (const std::exception&) {
        // A warning that cannot be issued (no memory, a failing handler)
        // must not turn into a failure of its caller.
    }
}

}  // namespace Velmor::detail

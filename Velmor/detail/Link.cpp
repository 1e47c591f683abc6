#include "Velmor/detail/Link.hpp"

#include <unistd.h>

#include <cerrno>

#include "Velmor/detail/ErrnoGuard.hpp"

namespace Velmor::detail {

namespace {

// No file system keeps a longer target; anything longer is refused rather
// than grown into.
constexpr std::size_t MAX_TARGET = 64 * 1024;

}  // namespace

std::optional<std::string> read_link(const std::string& path) {
    std::string target(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0) return std::nullopt;
        // A target that fills the buffer may have been cut: read again
        // with room to spare.
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            return target;
        }
        if (target.size() >= MAX_TARGET) {
            errno = ENAMETOOLONG;
            return std::nullopt;
        }
        target.resize(target.size() * 2);
    }
}

const std::string& program_path() {
    static const std::string path = [] {
        ErrnoGuard keep;
        return read_link("/proc/self/exe").value_or("");
    }();
    return path;
}

}  // namespace Velmor::detail

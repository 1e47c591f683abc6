#include "Velmor/detail/Io.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/detail/UniqueFd.hpp"

namespace Velmor::detail {

void write_stderr(std::string_view text) noexcept {
    ErrnoGuard keep;
    std::string line(text);
    if (line.empty() || line.back() != '\n') line += '\n';
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(2, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

std::optional<std::string> read_first_line(const std::string& path, std::size_t limit) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd) return std::nullopt;
    char buf[512];
    std::string text;
    while (text.size() < limit && text.find('\n') == std::string::npos) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            check_term();
            continue;
        }
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    text.resize(std::min(text.find('\n'), limit));
    return text;
}

}  // namespace Velmor::detail

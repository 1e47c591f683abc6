#include "Velmor/FileUtils/Lines.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/detail/UniqueFd.hpp"
#include "Velmor/detail/Io.hpp"

namespace Velmor::FileUtils::Lines {

namespace {

constexpr std::size_t CHUNK = 131072;

// Feeds the file to `take` chunk by chunk until it answers true.
template <typename F>
bool scan(const std::string& path, F&& take) {
    ErrnoGuard keep;
    detail::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) return false;
    std::string buf(CHUNK, '\0');
    for (;;) {
        const ssize_t n = detail::read_some(fd.get(), buf.data(), buf.size());
        if (n < 0 && errno == EINTR) detail::check_term();
        if (n <= 0) return take(std::string_view(), true);
        if (take(std::string_view(buf.data(), static_cast<std::size_t>(n)), false)) return true;
    }
}

}  // namespace

bool has_txt_in_file(const std::string& path, std::string_view text) {
    if (text.empty()) return false;
    std::string window;  // the tail that may start a match across chunks
    return scan(path, [&](std::string_view chunk, bool) {
        window.append(chunk);
        if (window.find(text) != std::string::npos) return true;
        if (window.size() >= text.size()) window.erase(0, window.size() - (text.size() - 1));
        return false;
    });
}

bool has_txt_in_file(const std::string& path, const Regex& pattern) {
    std::string line;
    return scan(path, [&](std::string_view chunk, bool at_end) {
        for (char c : chunk) {
            if (c != '\n') {
                line += c;
                continue;
            }
            if (pattern.matches(line)) return true;
            line.clear();
        }
        return at_end && !line.empty() && pattern.matches(line);
    });
}

}  // namespace Velmor::FileUtils::Lines

#include "Velmor/PwCache/Find.hpp"

#include <algorithm>

#include "Velmor/LoadFile/ReadFast.hpp"

namespace Velmor::PwCache::Find {

namespace {

std::string lowered(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return out;
}

// The fields of the first line of `hay` (which begins at a line start or
// with a line break) holding the needle at the field position.
std::optional<std::vector<std::string>> search(std::string_view hay, std::string_view needle, int field,
                                               bool lowercase) {
    std::string lower_hay;
    std::string lower_needle;
    std::string_view look = hay;
    std::string_view want = needle;
    if (lowercase) {
        lower_hay = lowered(hay);
        lower_needle = lowered(needle);
        look = lower_hay;
        want = lower_needle;
    }
    for (std::size_t at = look.find(want); at != std::string_view::npos; at = look.find(want, at + 1)) {
        std::size_t line_start = 0;
        if (field == 0) {
            line_start = at + 1;
        } else {
            const std::size_t nl = at == 0 ? std::string_view::npos : look.rfind('\n', at - 1);
            line_start = nl == std::string_view::npos ? 0 : nl + 1;
            const auto colons = std::count(look.begin() + static_cast<std::ptrdiff_t>(line_start),
                                           look.begin() + static_cast<std::ptrdiff_t>(at) + 1, ':');
            if (colons != field) continue;
            const std::size_t after = at + want.size();
            if (after < look.size() && look[after] != ':' && look[after] != '\n') continue;
        }
        const std::size_t end = hay.find('\n', line_start);
        return split_fields(hay.substr(line_start, end == std::string_view::npos ? std::string_view::npos : end - line_start));
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::string> split_fields(std::string_view line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= line.size(); ++i)
        if (i == line.size() || line[i] == ':') {
            fields.emplace_back(line.substr(start, i - start));
            start = i + 1;
        }
    return fields;
}

std::optional<std::vector<std::string>> field_with_value_in_pw_file(int fd, int field, std::string_view value,
                                                                    bool lowercase) {
    if (value.empty() || value.find_first_of(":\n") != std::string_view::npos || field < 0) return std::nullopt;
    const std::string needle = field == 0 ? "\n" + std::string(value) + ":" : ":" + std::string(value);
    // The buffer always begins with the line break before its first line, so
    // that a name is only ever matched at a line start, also across chunks.
    std::string buffer = "\n";
    for (;;) {
        const std::size_t got = LoadFile::ReadFast::read_fast(fd, buffer, PW_CHUNK_SIZE, buffer.size());
        if (got == 0 && buffer.size() <= 1) break;
        std::string hay;
        if (got > 0) {
            const std::size_t last_nl = buffer.rfind('\n');
            hay = buffer.substr(0, last_nl);
            buffer.erase(0, last_nl);
        } else {
            hay.swap(buffer);
        }
        if (auto found = search(hay, needle, field, lowercase)) return found;
        if (got == 0) break;
    }
    return std::nullopt;
}

}  // namespace Velmor::PwCache::Find

#include "Velmor/Backtrace.hpp"

#include <cxxabi.h>
#include <execinfo.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <optional>

namespace Velmor::Backtrace {

namespace {

// A demangled name without its parameter list and ABI tags:
// "ns::f[abi:cxx11](int) const" → "ns::f".
std::string plain_name(std::string_view name) {
    std::string out;
    int angle = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        // The brackets of "operator()", "operator<", "operator<<" and
        // "operator->" are part of the name, not a template's or a
        // parameter list's.
        const bool operator_name = out.ends_with("operator") ||
                                   (c != '(' && (out.ends_with("operator<") || out.ends_with("operator>") ||
                                                 out.ends_with("operator-")));
        if (c == '[' && name.substr(i).starts_with("[abi:")) {
            const auto close = name.find(']', i);
            if (close == std::string_view::npos) break;
            i = close;
            continue;
        }
        if (!operator_name) {
            if (c == '<') ++angle;
            else if (c == '>' && angle > 0) --angle;
            else if (c == '(' && angle == 0 && !out.empty()) break;
        }
        out += c;
    }
    return out;
}

// The symbol of "file(symbol+0x1f) [0x...]", demangled; none for a frame
// without a name ("file(+0x1f)", or no parentheses at all).
std::optional<std::string> frame_name(std::string_view raw) {
    const auto open = raw.find('(');
    if (open == std::string_view::npos) return std::nullopt;
    const auto end = raw.find_first_of("+)", open);
    if (end == std::string_view::npos || end == open + 1) return std::nullopt;
    const std::string symbol(raw.substr(open + 1, end - open - 1));
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status), &std::free);
    return status == 0 && name ? plain_name(name.get()) : symbol;
}

// The program's entry and the C library's start-up code that calls it: the
// trace ends here.
bool is_entry(std::string_view name) {
    constexpr std::array<std::string_view, 4> entries{"main", "__libc_start_call_main", "__libc_start_main", "_start"};
    for (const auto entry : entries)
        if (name == entry) return true;
    return false;
}

}  // namespace

std::vector<std::string> readable_frames(const std::vector<std::string_view>& raw) {
    std::vector<std::string> out;
    for (const auto line : raw) {
        auto name = frame_name(line);
        if (!name || name->empty()) continue;
        if (is_entry(*name)) break;
        out.push_back(std::move(*name));
    }
    return out;
}

std::vector<std::string> frame_texts(void* const* frames, int count) {
    if (count <= 0) return {};
    const std::unique_ptr<char*, decltype(&std::free)> symbols(::backtrace_symbols(frames, count), &std::free);
    if (!symbols) return {};
    const std::vector<std::string_view> raw(symbols.get(), symbols.get() + count);
    return readable_frames(raw);
}

}  // namespace Velmor::Backtrace

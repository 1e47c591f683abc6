#include "Velmor/Backtrace.hpp"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>
#include <string_view>

namespace Velmor::Backtrace {

namespace {

// A demangled name without its parameter list: "ns::f(int) const" → "ns::f".
std::string without_parameters(std::string name) {
    int angle = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '<') ++angle;
        else if (name[i] == '>' && angle > 0) --angle;
        else if (name[i] == '(' && angle == 0 && i > 0 && !std::string_view(name).substr(0, i).ends_with("operator")) {
            name.resize(i);
            break;
        }
    }
    return name;
}

// "file(symbol+0x1f) [0x...]" becomes "function (file)", the symbol demangled.
std::string readable(std::string_view raw) {
    const auto open = raw.find('(');
    const auto plus = raw.find_first_of("+)", open == std::string_view::npos ? 0 : open);
    if (open == std::string_view::npos || plus == std::string_view::npos || plus == open + 1)
        return std::string(raw);
    const std::string file(raw.substr(0, open));
    const std::string symbol(raw.substr(open + 1, plus - open - 1));
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status),
                                                     &std::free);
    return (status == 0 && name ? without_parameters(name.get()) : symbol) + " (" + file + ")";
}

}  // namespace

std::vector<std::string> frame_texts(void* const* frames, int count) {
    std::vector<std::string> out;
    if (count <= 0) return out;
    std::unique_ptr<char*, decltype(&std::free)> symbols(::backtrace_symbols(frames, count), &std::free);
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) out.push_back(symbols ? readable(symbols.get()[i]) : "?");
    return out;
}

}  // namespace Velmor::Backtrace

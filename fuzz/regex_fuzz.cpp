// Arbitrary patterns and subjects: the pattern layer must fail loudly, never crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Velmor/Regex.hpp"
#include "Velmor/detail/Runtime.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    auto cut = in.find('\n');
    if (cut == std::string_view::npos) return 0;
    try {
        Velmor::Regex re(in.substr(0, cut));
        std::string subject(in.substr(cut + 1));
        (void)re.match_all(subject);
        (void)re.split(subject);
    } catch (const Velmor::PlainError&) {
    }
    return 0;
}

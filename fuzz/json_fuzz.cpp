// Arbitrary bytes through the escape rewriting and both parse modes: no
// crash, and whatever parses dumps to text that re-parses strictly to the
// same dump (compact and pretty).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Velmor/JSON/Codec.hpp"
#include "Velmor/JSON/Unicode.hpp"
#include "Velmor/detail/Runtime.hpp"

namespace {

const Velmor::JSON::Codec strict{};
const Velmor::JSON::Codec relaxed{{.relaxed = true}};
const Velmor::JSON::Codec pretty{{.pretty = true}};

void check_round_trip(const Velmor::Value& v) {
    const std::string once = strict.encode(v);
    const std::string twice = strict.encode(strict.decode(once));
    if (once != twice) std::abort();
    const std::string indented = pretty.encode(v);
    if (strict.encode(strict.decode(indented)) != once) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        Velmor::JSON::Unicode::replace_unicode_escapes_with_utf8(text);
    } catch (const Velmor::PlainError&) {
        return 0;
    }
    for (const auto* codec : {&strict, &relaxed}) {
        try {
            check_round_trip(codec->decode(text));
        } catch (const Velmor::JSON::ParseError&) {
        }
    }
    return 0;
}

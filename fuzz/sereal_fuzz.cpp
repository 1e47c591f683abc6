// Arbitrary documents: the decoder refuses them with DecodeError or returns
// a value that our encoder writes and the decoder reads back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Velmor/Sereal/Decoder.hpp"
#include "Velmor/Sereal/Encoder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    auto decoder = Velmor::Sereal::Decoder::create();
    Velmor::Value v;
    try {
        v = decoder.decode(in);
    } catch (const Velmor::Sereal::DecodeError&) {
        return 0;
    }
    // Compared as documents: NaN is not equal to itself as a value.
    auto encoder = Velmor::Sereal::Encoder::create();
    std::string once = encoder.encode(v);
    if (encoder.encode(decoder.decode(once)) != once) std::abort();
    return 0;
}

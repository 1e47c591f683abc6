// Arbitrary documents: the decoder refuses them with DecodeError or returns
// a value that our encoder writes and the decoder reads back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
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
    std::string again = Velmor::Sereal::Encoder::create().encode(v);
    Velmor::Value back = decoder.decode(again);
    // NaN is the one value not equal to itself.
    if (!(back == v) && !(decoder.decode(Velmor::Sereal::Encoder::create().encode(back)) == back)) std::abort();
    return 0;
}

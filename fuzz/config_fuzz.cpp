// Arbitrary bytes as a main configuration file: no crash, and the map that
// comes out is the same after writing it back as a file and after a trip
// through the JSON cache's text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Velmor/Config/LoadConfig.hpp"
#include "Velmor/Config/VlConfGuard/CORE.hpp"
#include "Velmor/JSON.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using Velmor::Config::LoadConfig::parse;
    const std::string text(reinterpret_cast<const char*>(data), size);
    Velmor::Value map(Velmor::Object{});
    if (!parse(text, map, {})) std::abort();  // junk is skipped, never fatal

    Velmor::Value again(Velmor::Object{});
    if (!parse(Velmor::Config::VlConfGuard::CORE::serialise(map), again, {.skip_junk = false}) || again != map)
        std::abort();
    if (Velmor::JSON::Load(std::string_view(Velmor::JSON::Dump(map))) != map) std::abort();
    return 0;
}

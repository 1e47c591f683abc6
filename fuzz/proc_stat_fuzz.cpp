// Arbitrary stat records: any user names its processes, and a name may hold
// ")", blanks and digits that imitate fields.  The split must take the last
// ")", never read past the record, and never crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "Velmor/Proc/Stat.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const auto parts = Velmor::Proc::Stat::split(line);
    if (parts) {
        if (parts->rest.find(')') != std::string_view::npos) std::abort();
        std::vector<std::string_view> fields;
        Velmor::Proc::Stat::fields(parts->rest, fields);
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (Velmor::Proc::Stat::field(parts->rest, i) != fields[i]) std::abort();
    }
    (void)Velmor::Proc::Stat::starttime(line);
    return 0;
}

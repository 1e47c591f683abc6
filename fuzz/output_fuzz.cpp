// Service output (start-up logs, tool output) shown as a message set and as
// partial lines: rendering must never crash, whatever the bytes.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Velmor/Output/Formatted/Plain.hpp"
#include "Velmor/Value.hpp"
#include "Velmor/Validate/FilesystemNodeName.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    Velmor::Output::Formatted::Plain out({.filehandle = sink});
    out.display_message_set("fuzz", in);
    out.out(Velmor::Value(in), Velmor::Value(), size % 2 ? Velmor::Output::PARTIAL_MESSAGE : 0);
    (void)Velmor::Validate::FilesystemNodeName::is_valid(in);
    return 0;
}

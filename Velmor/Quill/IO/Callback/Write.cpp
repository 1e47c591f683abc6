#include "Velmor/Quill/IO/Callback/Write.hpp"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "Velmor/detail/Runtime.hpp"

namespace Velmor::Quill::IO::Callback {

Write::Write(Callback callback) : _callback(std::move(callback)) {}

Write::~Write() = default;

long Write::write(std::string_view text) { return write(text, static_cast<long>(text.size()), std::nullopt); }

long Write::write(std::string_view text, std::optional<long> length) { return write(text, length.value_or(0), 0L); }

long Write::write(std::string_view text, std::optional<long> length, std::optional<long> offset) {
    const long size = static_cast<long>(text.size());
    long len = length.value_or(0);
    if (len < 0) throw PlainError("Negative length");
    if (len > size) len = size;
    long off = offset.value_or(0);
    if (off > size) throw PlainError("Offset outside string");
    if (off < 0) {
        off += size;
        if (off < 0) throw PlainError("Offset outside string");
    }
    if (len > size - off) len = size - off;
    if (len > 0) _callback(text.substr(static_cast<std::size_t>(off), static_cast<std::size_t>(len)));
    return len;
}

int Write::print(std::initializer_list<std::string_view> items) {
    std::string joined;
    for (const auto item : items) joined += item;
    write(joined);
    return 1;
}

int Write::printf(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    va_list copy;
    va_copy(copy, ap);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    if (n > 0) {
        std::vector<char> buf(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(buf.data(), buf.size(), format, ap);
        out.assign(buf.data(), static_cast<std::size_t>(n));
    }
    va_end(ap);
    write(out);
    return 1;
}

}  // namespace Velmor::Quill::IO::Callback

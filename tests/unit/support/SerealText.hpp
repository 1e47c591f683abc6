// The canonical text of a value that tests/fixtures/sereal/sereal-fixtures.pl
// prints for what Perl decodes, so that both sides can be compared as text.
#pragma once

#include <cmath>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "Velmor/Value.hpp"

namespace Velmor::test {

// Escapes every byte outside printable ASCII, plus the quote and backslash, as two lower-case hex
// digits, so a quote inside the data cannot end the text early: a"b gives "a\x22b". It works on
// bytes, not characters, so a UTF-8 é becomes \xc3\xa9.
inline std::string text_of_string(std::string_view s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\')
            out += static_cast<char>(c);
        else
            out += fmt::format("\\x{:02x}", c);
    }
    return out + "\"";
}

inline std::string text_of(const Value& v) {
    switch (v.kind()) {
    case Value::Kind::Null:
        return "undef";
    case Value::Kind::Bool:
        return v.as_bool() ? "true" : "false";
    case Value::Kind::Int:
        return std::to_string(v.as_int());
    case Value::Kind::UInt:
        return std::to_string(v.as_uint());
    case Value::Kind::Double: {
        double d = v.as_double();
        // Tested before formatting so that a NaN's sign bit cannot change the text.
        if (std::isnan(d)) return "n:nan";
        if (std::isinf(d)) return d > 0 ? "n:inf" : "n:-inf";
        // 17 significant digits keep distinct doubles distinct; the prefix separates the double
        // 1.0, "n:1", from the integer 1, "1".
        return fmt::format("n:{:.17g}", d);
    }
    case Value::Kind::String:
        return text_of_string(v.as_string());
    case Value::Kind::Array: {
        std::string out = "[";
        for (const Value& item : v.as_array()) {
            // Size 1 means only the opening bracket is there, so no comma precedes the first item.
            if (out.size() > 1) out += ',';
            out += text_of(item);
        }
        return out + "]";
    }
    case Value::Kind::Object: {
        std::string out = "{";
        // Nothing is sorted here: member order is whatever iteration yields, and it shows in the
        // text.
        for (const auto& [k, item] : v.as_object()) {
            if (out.size() > 1) out += ',';
            out += text_of_string(k);
            out += ':';
            out += text_of(item);
        }
        return out + "}";
    }
    }
    return "?";
}

}  // namespace Velmor::test

#include "Velmor/Sereal/Encoder.hpp"

#include <bit>
#include <cstdint>

#include <fmt/format.h>

#include "Velmor/UTF8.hpp"

namespace Velmor::Sereal {

namespace {

void varint(std::string& out, std::uint64_t v) {
    while (v >= 0x80) {
        out += static_cast<char>((v & 0x7f) | 0x80);
        v >>= 7;
    }
    out += static_cast<char>(v);
}

void tag(std::string& out, unsigned t) { out += static_cast<char>(t); }

bool is_ascii(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// Written as UTF-8 text: a string that is well-formed UTF-8 and not plain
// ASCII.
bool goes_as_text(const std::string& s) { return !is_ascii(s) && UTF8::is_well_formed(s); }

// ASCII text goes as bytes, as Perl writes its own plain strings: the same
// string to a Perl reader, and the Perl decoder 5.003 misreads UTF-8 text
// that follows an empty STR_UTF8.
void string(std::string& out, const std::string& s, bool as_text) {
    if (as_text) {
        tag(out, 0x27);  // STR_UTF8
        varint(out, s.size());
    } else if (s.size() < 32) {
        tag(out, 0x60 + static_cast<unsigned>(s.size()));  // SHORT_BINARY_n
    } else {
        tag(out, 0x26);  // BINARY
        varint(out, s.size());
    }
    out += s;
}

// A Perl reader takes the byte string "\xe9" and the text "é" for one
// hash key.  A text key whose Latin-1 form is also a byte key of the same
// map would make it refuse the map as holding a key twice: such a key goes
// as bytes, so that every reader sees two keys (and ours the same bytes).
bool has_byte_twin(const std::string& key, const Object& o) {
    std::string latin1;
    for (const char32_t cp : UTF8::get_unicode_as_code_point_list(key)) {
        if (cp > 0xff) return false;
        latin1 += static_cast<char>(cp);
    }
    return !goes_as_text(latin1) && o.find(latin1) != o.end();
}

void unsigned_int(std::string& out, std::uint64_t u) {
    if (u < 16) {
        tag(out, static_cast<unsigned>(u));  // POS_n
    } else {
        tag(out, 0x20);  // VARINT
        varint(out, u);
    }
}

// Containers are references (the short forms for up to 15 members).
void container_head(std::string& out, unsigned short_form, unsigned long_form, std::size_t n) {
    if (n < 16) {
        tag(out, short_form + static_cast<unsigned>(n));
    } else {
        tag(out, 0x28);  // REFN
        tag(out, long_form);
        varint(out, n);
    }
}

void write(std::string& out, const Value& v, int depth) {
    switch (v.kind()) {
    case Value::Kind::Null:
        tag(out, 0x25);  // UNDEF
        return;
    case Value::Kind::Bool:
        tag(out, v.as_bool() ? 0x35 : 0x34);  // YES, NO
        return;
    case Value::Kind::Int: {
        std::int64_t i = v.as_int();
        if (i >= 0) {
            unsigned_int(out, static_cast<std::uint64_t>(i));
        } else if (i >= -16) {
            tag(out, static_cast<unsigned>(i + 32));  // NEG_n
        } else {
            tag(out, 0x21);  // ZIGZAG
            auto u = static_cast<std::uint64_t>(i);
            varint(out, (u << 1) ^ (i < 0 ? ~std::uint64_t{0} : 0));
        }
        return;
    }
    case Value::Kind::UInt:
        unsigned_int(out, v.as_uint());
        return;
    case Value::Kind::Double: {
        tag(out, 0x23);  // DOUBLE, little-endian
        auto bits = std::bit_cast<std::uint64_t>(v.as_double());
        for (int i = 0; i < 8; ++i) out += static_cast<char>((bits >> (8 * i)) & 0xff);
        return;
    }
    case Value::Kind::String:
        string(out, v.as_string(), goes_as_text(v.as_string()));
        return;
    case Value::Kind::Array:
    case Value::Kind::Object:
        break;
    }
    if (depth >= Encoder::MAX_DEPTH) throw EncodeError(fmt::format("data nested deeper than {}", Encoder::MAX_DEPTH));
    if (v.is_array()) {
        const Array& a = v.as_array();
        container_head(out, 0x40, 0x2b, a.size());  // ARRAYREF_n, ARRAY
        for (const Value& item : a) write(out, item, depth + 1);
    } else {
        const Object& o = v.as_object();
        container_head(out, 0x50, 0x2a, o.size());  // HASHREF_n, HASH
        for (const auto& [key, item] : o) {  // byte order: the map's own
            string(out, key, goes_as_text(key) && !has_byte_twin(key, o));
            write(out, item, depth + 1);
        }
    }
}

}  // namespace

Encoder Encoder::create() { return Encoder(); }

std::string Encoder::encode(const Value& data) const {
    std::string out = "=\xf3rl";
    tag(out, PROTOCOL_VERSION);  // raw body
    tag(out, 0);                 // no header suffix
    write(out, data, 0);
    return out;
}

}  // namespace Velmor::Sereal

/*
 * Converts between maps of named values and fixed binary records. The constructor checks the
 * template and turns it into a field list, which packing and unpacking then walk in the same
 * order. Fields lie end to end without alignment padding, so a gap in a C struct needs its own xN
 * field: c, x3, l makes 8 bytes, while c, l makes 5. The record size is found by packing an empty
 * map and is the lower limit for unpacking.
 */
#include "Velmor/Pack.hpp"

#include <cstdint>
#include <cstring>

#include "Velmor/Exception.hpp"
#include "Velmor/detail/Number.hpp"
#include "Velmor/detail/Runtime.hpp"

namespace Velmor {

namespace {

// Yields no bytes and no value: the start of every template string.
constexpr std::string_view TEMPLATE_START = "x0";

// Zero means that the code is not an integer code; the constructor relies on this to tell the
// kinds apart.
std::size_t integer_size(char code) {
    switch (code) {
        case 'c': case 'C': return 1;
        case 's': case 'S': return 2;
        case 'l': case 'L': case 'i': case 'I': return 4;
        case 'q': case 'Q': case 'j': case 'J': return 8;
        default: return 0;
    }
}

// Meaningful for integer codes only: a and x are lower case as well, and unpacking handles them
// before it asks.
bool is_signed(char code) { return code >= 'a' && code <= 'z'; }

std::uint64_t integer_bits(const Value* v) {
    if (v == nullptr || v->is_null()) return 0;
    // Tested before the signed conversion, so that values above the signed 64-bit maximum keep all
    // their bits.
    if (v->is_uint()) return v->as_uint();
    if (v->is_double()) {
        double d = v->as_double();
        // A negative double goes through the signed type because its direct conversion to unsigned
        // is undefined from -1 downwards. -2.0 becomes 0xFFFFFFFFFFFFFFFE, which an s field stores
        // as 0xFFFE.
        return d < 0 ? static_cast<std::uint64_t>(static_cast<std::int64_t>(d)) : static_cast<std::uint64_t>(d);
    }
    // Perl numeric conversion; negative numbers wrap to the field's width.
    return static_cast<std::uint64_t>(v->to_int());
}

}  // namespace

Pack::Pack(const std::vector<std::string>& template_list) : template_str_(TEMPLATE_START) {
    if (template_list.size() % 2 != 0) {
        throw PlainError("A record template needs a packing code for every field name (odd number of elements).");
    }
    for (std::size_t i = 0; i < template_list.size(); i += 2) {
        const std::string& code = template_list[i + 1];
        Field f{};
        if (code.size() == 1 && integer_size(code[0]) != 0) {
            f = {code[0], 1, integer_size(code[0]), true};
        } else if (code.size() >= 2 && (code[0] == 'a' || code[0] == 'x') &&
                   detail::is_decimal_digits(std::string_view(code).substr(1)) && code.size() <= 7) {
            // The length test above admits at most six digits, in step with the limit 999999, so
            // "a1234567" is refused as an unknown code. So is a bare "a", which has no count.
            const auto n = static_cast<std::size_t>(*detail::parse_integer(std::string_view(code).substr(1), 0, 999999));
            f = {code[0], n, n, code[0] == 'a'};
        } else {
            throw PlainError("Unknown packing code “" + code + "” for the field “" + template_list[i] + "”.");
        }
        // keys_ and fields_ grow together: index i means the same field in both, and the packing
        // loops depend on it.
        keys_.push_back(template_list[i]);
        template_str_ += code;
        fields_.push_back(f);
    }
}

std::size_t Pack::sizeof_() const {
    // Missing values still take their full width, so an empty map gives the true size. The fields
    // never change after construction, which keeps the cached number valid.
    if (!sizeof_cache_) sizeof_cache_ = pack_from_hashref({}).size();
    return *sizeof_cache_;
}

std::string Pack::malloc() const { return std::string(sizeof_(), '\0'); }

std::string Pack::pack_from_hashref(const Object& values) const {
    std::string out;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const Field& f = fields_[i];
        auto it = values.find(keys_[i]);
        const Value* v = it == values.end() ? nullptr : &it->second;
        if (f.code == 'x') {
            out.append(f.size, '\0');
        } else if (f.code == 'a') {
            std::string text = (v == nullptr) ? std::string() : v->to_string();
            // In a5, "abc" gets two NUL bytes, and "abcdef" is cut to "abcde" with no NUL at the
            // end.
            text.resize(f.size, '\0');
            out += text;
        } else {
            std::uint64_t bits = integer_bits(v);
            unsigned char bytes[8];
            // Native byte order: copy the low f.size bytes of the value as
            // the machine stores an integer of that width.
            switch (f.size) {
                // Narrowing before the copy picks the low bytes on machines of either byte order.
                // 300 in a C field is stored as 44.
                case 1: { std::uint8_t x = static_cast<std::uint8_t>(bits); std::memcpy(bytes, &x, 1); break; }
                case 2: { std::uint16_t x = static_cast<std::uint16_t>(bits); std::memcpy(bytes, &x, 2); break; }
                case 4: { std::uint32_t x = static_cast<std::uint32_t>(bits); std::memcpy(bytes, &x, 4); break; }
                default: std::memcpy(bytes, &bits, 8); break;
            }
            out.append(reinterpret_cast<const char*>(bytes), f.size);
        }
    }
    return out;
}

Object Pack::unpack_to_hashref(std::string_view record) const {
    // This one check covers all the reads below, since the field sizes add up to sizeof_().
    if (record.size() < sizeof_()) {
        throw Exception::create("Params::Invalid", "The record of [_1] bytes is shorter than the [_2] bytes expected.",
                                Array{record.size(), sizeof_()}, Object{{"name", "record"}});
    }
    Object out;
    std::size_t at = 0;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const Field& f = fields_[i];
        const char* p = record.data() + at;
        // Advanced before the skip of x fields, so that their bytes still count towards the next
        // offset.
        at += f.size;
        if (f.code == 'x') continue;
        if (f.code == 'a') {
            // The NUL padding stays in the value: "ab" packed as a4 comes back as four bytes.
            out[keys_[i]] = std::string(p, f.size);
            continue;
        }
        // Both readings are prepared and the code's case selects one: the byte 0xFF is 255 for C
        // and -1 for c. memcpy also allows fields at unaligned offsets.
        std::uint64_t u = 0;
        std::int64_t s = 0;
        switch (f.size) {
            case 1: { std::uint8_t x; std::memcpy(&x, p, 1); u = x; s = static_cast<std::int8_t>(x); break; }
            case 2: { std::uint16_t x; std::memcpy(&x, p, 2); u = x; s = static_cast<std::int16_t>(x); break; }
            case 4: { std::uint32_t x; std::memcpy(&x, p, 4); u = x; s = static_cast<std::int32_t>(x); break; }
            default: { std::memcpy(&u, p, 8); s = static_cast<std::int64_t>(u); break; }
        }
        if (is_signed(f.code)) out[keys_[i]] = static_cast<long long>(s);
        else out[keys_[i]] = static_cast<unsigned long long>(u);
    }
    return out;
}

}  // namespace Velmor

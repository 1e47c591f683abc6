#include "Velmor/JSON/Codec.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <fmt/format.h>

#include "Velmor/JSON/Unicode.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/UTF8.hpp"

namespace Velmor::JSON {

namespace {

// Bytes that end a plain run inside a string: the quote, the backslash
// and the control characters.
constexpr auto SPECIAL = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[static_cast<std::size_t>(c)] = true;
    t['"'] = t['\\'] = true;
    return t;
}();

inline bool special(char c) { return SPECIAL[static_cast<unsigned char>(c)]; }

// The first special byte in [p, end), or end: sixteen bytes at a time
// where the processor allows it.
inline const char* plain_run_end(const char* p, const char* end) {
#ifdef __SSE2__
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i control = _mm_set1_epi8(0x1F);
    while (end - p >= 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // b <= 0x1F unsigned: the larger of b and 0x1F is 0x1F.
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, quote), _mm_cmpeq_epi8(b, backslash)),
                                         _mm_cmpeq_epi8(_mm_max_epu8(b, control), control));
        const int mask = _mm_movemask_epi8(hit);
        if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p != end && !special(*p)) ++p;
    return p;
}

inline bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

class Parser {
  public:
    Parser(std::string_view text, bool relaxed) : p_(text.data()), begin_(text.data()), end_(text.data() + text.size()),
                                                  relaxed_(relaxed) {}

    Value document() {
        skip_ws();
        if (p_ == end_) fail("malformed JSON text: no value");
        reserve_stacks();
        Value v = value(0);
        skip_ws();
        if (p_ != end_) fail("garbage after JSON object");
        return v;
    }

  private:
    // The stack of the document's own container is its final storage: room
    // for as many members or elements as the text can hold at the shortest
    // likely form of one (up to a bound), so that it is not moved as it
    // grows.  Room that is never used is never touched; a stack left mostly
    // empty is cut to its size before it is handed on (see fitted()).
    void reserve_stacks() {
        const auto size = static_cast<std::size_t>(end_ - p_);
        if (*p_ == '{') members_.reserve(std::min(size / SHORT_MEMBER + 1, MAX_RESERVED));
        if (*p_ == '[') elements_.reserve(std::min(size / SHORT_ELEMENT + 1, MAX_RESERVED));
    }
    static constexpr std::size_t SHORT_MEMBER = 24;
    static constexpr std::size_t SHORT_ELEMENT = 8;
    static constexpr std::size_t MAX_RESERVED = 65536;
    static constexpr std::size_t MAX_SLACK_BYTES = 65536;

    // The stack, to be kept as a container's storage: without its unused
    // room when that is more than its used room and more than a little.
    template <typename T>
    static std::vector<T> fitted(std::vector<T>& stack) {
        std::vector<T> out = std::exchange(stack, {});
        const std::size_t slack = out.capacity() - out.size();
        if (slack > out.size() && slack * sizeof(T) > MAX_SLACK_BYTES) out.shrink_to_fit();
        return out;
    }

    [[noreturn]] void fail(const char* what) const {
        const auto offset = static_cast<std::size_t>(p_ - begin_);
        throw ParseError(fmt::format("{}, at character offset {}", what, offset), offset);
    }

    void skip_ws() {
        while (p_ != end_) {
            const char c = *p_;
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                ++p_;
            } else if (c == '#' && relaxed_) {
                while (p_ != end_ && *p_ != '\n' && *p_ != '\r') ++p_;
            } else {
                return;
            }
        }
    }

    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0)
            return false;
        p_ += word.size();
        return true;
    }

    Value value(int depth) {
        switch (*p_) {
            case '{': return object(depth + 1);
            case '[': return array(depth + 1);
            case '"': {
                std::string s;
                string(s);
                return Value(std::move(s));
            }
            case 't':
                if (literal("true")) return Value(true);
                break;
            case 'f':
                if (literal("false")) return Value(false);
                break;
            case 'n':
                if (literal("null")) return Value();
                break;
            default:
                if (*p_ == '-' || is_digit(*p_)) return number();
        }
        fail("malformed JSON string, neither tag, array, object, number, string or atom");
    }

    void enter(int depth) {
        if (depth > MAX_DEPTH) fail("json text or perl structure exceeds maximum nesting level (max_depth set too low?)");
        ++p_;
        skip_ws();
    }

    // The elements of the arrays being read wait on one stack, so that each
    // array is allocated once, at its final size.
    Value array(int depth) {
        enter(depth);
        if (p_ != end_ && *p_ == ']') {
            ++p_;
            return Value(Array());
        }
        const std::size_t base = elements_.size();
        for (;;) {
            if (p_ == end_) fail("unexpected end of string while parsing JSON array");
            if (*p_ == '"') {
                string(elements_.emplace_back(std::string()).as_string());
            } else {
                // A container read moves the stack: it is pushed once read.
                Value v = value(depth);
                elements_.push_back(std::move(v));
            }
            skip_ws();
            if (p_ == end_) fail("unexpected end of string while parsing JSON array");
            if (*p_ == ']') break;
            if (*p_ != ',') fail(", or ] expected while parsing array");
            ++p_;
            skip_ws();
            if (relaxed_ && p_ != end_ && *p_ == ']') break;
        }
        ++p_;
        if (depth == 1) return Value(fitted(elements_));  // the document's own array
        Array items(std::make_move_iterator(elements_.begin() + static_cast<std::ptrdiff_t>(base)),
                    std::make_move_iterator(elements_.end()));
        elements_.resize(base);
        return Value(std::move(items));
    }

    // Members likewise; Object::sorted orders them (the last of duplicate
    // keys wins) with one comparison each when they come sorted, as this
    // writer lists them.
    Value object(int depth) {
        enter(depth);
        if (p_ != end_ && *p_ == '}') {
            ++p_;
            return Value(Object());
        }
        const std::size_t base = members_.size();
        for (;;) {
            if (p_ == end_ || *p_ != '"') fail("'\"' expected while parsing object/hash");
            // A string value is read in place; a container's reading moves
            // the stack, so the member is found by its index after it.
            const std::size_t slot = members_.size();
            string(members_.emplace_back().first);
            skip_ws();
            if (p_ == end_ || *p_ != ':') fail("':' expected");
            ++p_;
            skip_ws();
            if (p_ == end_) fail("unexpected end of string while parsing JSON object");
            if (*p_ == '"') {
                Value& v = members_[slot].second;
                v = Value(std::string());
                string(v.as_string());
            } else {
                Value v = value(depth);
                members_[slot].second = std::move(v);
            }
            skip_ws();
            if (p_ == end_) fail("unexpected end of string while parsing JSON object");
            if (*p_ == '}') break;
            if (*p_ != ',') fail(", or } expected while parsing object/hash");
            ++p_;
            skip_ws();
            if (relaxed_ && p_ != end_ && *p_ == '}') break;
        }
        ++p_;
        if (depth == 1) {
            // The document's own object: its members are the whole stack,
            // which becomes its storage as it stands.
            return Value(Object::sorted(fitted(members_)));
        }
        Object members = Object::sorted(members_.data() + base, members_.data() + members_.size());
        members_.resize(base);
        return Value(std::move(members));
    }

    std::uint32_t hex4() {
        if (end_ - p_ < 4) fail("unexpected end of string while parsing escape sequence");
        std::uint32_t code = 0;
        for (int i = 0; i < 4; ++i) {
            const int h = Unicode::hex_digit_value(p_[i]);
            if (h < 0) fail("exactly four hexadecimal digits expected");
            code = code << 4 | static_cast<std::uint32_t>(h);
        }
        p_ += 4;
        return code;
    }

    void string(std::string& out) {
        ++p_;  // the opening quote
        // Most strings hold no escape: they are built once, at their size.
        const char* run = p_;
        p_ = plain_run_end(p_, end_);
        out.assign(run, static_cast<std::size_t>(p_ - run));
        for (;;) {
            if (p_ == end_) fail("unexpected end of string while parsing JSON string");
            const char c = *p_;
            if (c == '"') {
                ++p_;
                return;
            }
            if (c == '\t' && relaxed_) {
                out += '\t';
                ++p_;
            } else {
                if (c != '\\') fail("invalid character encountered while parsing JSON string");
                escape(out);
            }
            run = p_;
            p_ = plain_run_end(p_, end_);
            out.append(run, static_cast<std::size_t>(p_ - run));
        }
    }

    // The escape at the backslash, appended decoded.
    void escape(std::string& out) {
        ++p_;
        if (p_ == end_) fail("unexpected end of string while parsing JSON string");
        const char e = *p_++;
        switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                std::uint32_t code = hex4();
                if ((code & 0xFC00) == 0xDC00) fail("missing high surrogate character in surrogate pair");
                if ((code & 0xFC00) == 0xD800) {
                    if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u')
                        fail("missing low surrogate character in surrogate pair");
                    p_ += 2;
                    const std::uint32_t trail = hex4();
                    if ((trail & 0xFC00) != 0xDC00) fail("surrogate pair expected");
                    code = 0x10000 + ((code - 0xD800) << 10) + (trail - 0xDC00);
                }
                UTF8::append_utf8(out, code);
                break;
            }
            default:
                --p_;
                fail("illegal backslash escape sequence in string");
        }
    }

    Value number() {
        const char* start = p_;
        const bool negative = *p_ == '-';
        if (negative) ++p_;
        if (p_ == end_) fail("malformed number (no digits after initial minus)");
        // The integer part is summed while it is scanned.
        const char* digits = p_;
        std::uint64_t u = 0;
        if (*p_ == '0') {
            ++p_;
        } else if (is_digit(*p_)) {
            while (p_ != end_ && is_digit(*p_)) u = u * 10 + static_cast<unsigned>(*p_++ - '0');
        } else {
            fail("malformed number (no digits after initial minus)");
        }
        const auto length = static_cast<std::size_t>(p_ - digits);
        bool integer = true;
        if (p_ != end_ && *p_ == '.') {
            integer = false;
            ++p_;
            if (p_ == end_ || !is_digit(*p_)) fail("malformed number (no digits after decimal point)");
            while (p_ != end_ && is_digit(*p_)) ++p_;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            integer = false;
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (p_ == end_ || !is_digit(*p_)) fail("malformed number (no digits after exp sign)");
            while (p_ != end_ && is_digit(*p_)) ++p_;
        }
        if (integer) {
            // Up to 19 digits the sum is exact; 20 may overflow 64 bits.
            constexpr std::size_t EXACT_DIGITS = 19;
            bool fits = length <= EXACT_DIGITS;
            if (length == EXACT_DIGITS + 1) fits = std::from_chars(digits, p_, u).ec == std::errc();
            if (fits) {
                constexpr auto INT_MAX64 = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
                if (!negative) {
                    if (u <= INT_MAX64) return Value(static_cast<long long>(u));
                    return Value(static_cast<unsigned long long>(u));
                }
                if (u <= INT_MAX64 + 1) return Value(static_cast<long long>(0 - u));
            }
            // Beyond 64 bits: a double, as below.
        }
        double d = 0;
        const auto r = std::from_chars(start, p_, d);
        if (r.ec == std::errc::result_out_of_range) {
            // Underflow reads as zero (as strtod gives it); overflow is no number.
            const std::string copy(start, p_);
            errno = 0;
            d = std::strtod(copy.c_str(), nullptr);
            if (!std::isfinite(d)) {
                p_ = start;
                fail("number out of range");
            }
        } else if (r.ec != std::errc() || r.ptr != p_) {
            p_ = start;
            fail("malformed number");
        }
        return Value(d);
    }

    const char* p_;
    const char* begin_;
    const char* end_;
    bool relaxed_;
    std::vector<Value> elements_;
    std::vector<Object::value_type> members_;
};

constexpr char HEX[] = "0123456789abcdef";

// The text being written: a cursor into a buffer of its own that grows in
// large steps (by realloc, which moves a large buffer's pages rather than
// its bytes, and without filling the new room), so that each byte costs a
// store rather than an append.  finish() appends the text to the output.
class Buffer {
  public:
    explicit Buffer(std::string& out) : out_(out) {
        begin_ = static_cast<char*>(std::malloc(INITIAL_ROOM));
        if (!begin_) throw std::bad_alloc();
        p_ = begin_;
        end_ = begin_ + INITIAL_ROOM;
    }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer() { std::free(begin_); }

    void finish() { out_.append(begin_, static_cast<std::size_t>(p_ - begin_)); }

    // Room for at least n more bytes.
    char* room(std::size_t n) {
        if (static_cast<std::size_t>(end_ - p_) < n) grow(n);
        return p_;
    }
    void advance(char* to) { p_ = to; }
    void put(char c) { *room(1) = c, ++p_; }
    void put(std::string_view text) {
        char* q = room(text.size());
        std::memcpy(q, text.data(), text.size());
        p_ = q + text.size();
    }

  private:
    static constexpr std::size_t INITIAL_ROOM = 4096;

    void grow(std::size_t n) {
        const auto used = static_cast<std::size_t>(p_ - begin_);
        const auto size = std::max(static_cast<std::size_t>(end_ - begin_) * 2, used + n);
        char* bigger = static_cast<char*>(std::realloc(begin_, size));
        if (!bigger) throw std::bad_alloc();
        begin_ = bigger;
        p_ = begin_ + used;
        end_ = begin_ + size;
    }

    std::string& out_;
    char* begin_ = nullptr;
    char* p_ = nullptr;
    char* end_ = nullptr;
};

void encode_string(std::string_view s, Buffer& out) {
    // Plain runs are copied whole; each special byte grows the room by its
    // escape.
    const char* p = s.data();
    const char* const end = p + s.size();
    char* q = out.room(s.size() + 2);
    *q++ = '"';
    for (;;) {
        const char* run = plain_run_end(p, end);
        std::memcpy(q, p, static_cast<std::size_t>(run - p));
        q += run - p;
        if (run == end) break;
        const auto c = static_cast<unsigned char>(*run);
        p = run + 1;
        out.advance(q);
        q = out.room(static_cast<std::size_t>(end - p) + 7);  // the escape, the rest, the quote
        *q++ = '\\';
        switch (c) {
            case '"': *q++ = '"'; break;
            case '\\': *q++ = '\\'; break;
            case '\b': *q++ = 'b'; break;
            case '\f': *q++ = 'f'; break;
            case '\n': *q++ = 'n'; break;
            case '\r': *q++ = 'r'; break;
            case '\t': *q++ = 't'; break;
            default:
                *q++ = 'u';
                *q++ = '0';
                *q++ = '0';
                *q++ = HEX[c >> 4];
                *q++ = HEX[c & 0xF];
        }
    }
    *q++ = '"';
    out.advance(q);
}

void encode_double(double d, Buffer& out) {
    if (!std::isfinite(d)) throw PlainError("cannot encode a non-finite number (inf or nan) as JSON");
    char* q = out.room(40);
    const auto r = std::to_chars(q, q + 32, d);
    const std::string_view text(q, static_cast<std::size_t>(r.ptr - q));
    char* e = r.ptr;
    // Keep a double a double when it is read back.
    if (text.find_first_of(".e") == std::string_view::npos) {
        *e++ = '.';
        *e++ = '0';
    }
    out.advance(e);
}

template <typename T>
void encode_integer(T v, Buffer& out) {
    char* q = out.room(24);
    out.advance(std::to_chars(q, q + 24, v).ptr);
}

class Writer {
  public:
    Writer(std::string& out, bool pretty) : out_(out), pretty_(pretty) {}

    void write(const Value& v, int depth) {
        switch (v.kind()) {
            case Value::Kind::Null: out_.put("null"); break;
            case Value::Kind::Bool: out_.put(v.as_bool() ? std::string_view("true") : std::string_view("false")); break;
            case Value::Kind::Int: encode_integer(v.as_int(), out_); break;
            case Value::Kind::UInt: encode_integer(v.as_uint(), out_); break;
            case Value::Kind::Double: encode_double(v.as_double(), out_); break;
            case Value::Kind::String: encode_string(v.as_string(), out_); break;
            case Value::Kind::Array: {
                check_depth(depth + 1);
                const Array& a = v.as_array();
                out_.put('[');
                if (a.empty()) {
                    out_.put(']');
                    break;
                }
                for (std::size_t i = 0; i < a.size(); ++i) {
                    if (i != 0) out_.put(',');
                    if (i + 1 < a.size()) prefetch(a[i + 1]);
                    newline(depth + 1);
                    write(a[i], depth + 1);
                }
                newline(depth);
                out_.put(']');
                break;
            }
            case Value::Kind::Object: {
                check_depth(depth + 1);
                const Object& o = v.as_object();
                out_.put('{');
                if (o.empty()) {
                    out_.put('}');
                    break;
                }
                for (auto it = o.begin(); it != o.end(); ++it) {
                    if (it != o.begin()) out_.put(',');
                    if (it + 1 != o.end()) prefetch(it[1].second);
                    newline(depth + 1);
                    encode_string(it->first, out_);
                    out_.put(pretty_ ? std::string_view(" : ") : std::string_view(":"));
                    write(it->second, depth + 1);
                }
                newline(depth);
                out_.put('}');
                break;
            }
        }
    }

    void finish() { out_.finish(); }

  private:
    // What the next value to write keeps apart from itself, asked for
    // ahead: a walk over a large document waits mostly on memory.
    static void prefetch(const Value& v) {
        switch (v.kind()) {
            case Value::Kind::String: __builtin_prefetch(v.as_string().data()); break;
            case Value::Kind::Array: __builtin_prefetch(v.as_array().data()); break;
            case Value::Kind::Object: __builtin_prefetch(v.as_object().begin()); break;
            default: break;
        }
    }

    static void check_depth(int depth) {
        if (depth > MAX_DEPTH)
            throw PlainError("json text or perl structure exceeds maximum nesting level (max_depth set too low?)");
    }

    void newline(int depth) {
        if (!pretty_) return;
        const auto n = static_cast<std::size_t>(depth) * 3;
        char* q = out_.room(n + 1);
        *q++ = '\n';
        std::memset(q, ' ', n);
        out_.advance(q + n);
    }

    Buffer out_;
    bool pretty_;
};

}  // namespace

Value Codec::decode(std::string_view text) const { return Parser(text, settings_.relaxed).document(); }

void Codec::encode_to(const Value& value, std::string& out) const {
    Writer writer(out, settings_.pretty);
    try {
        writer.write(value, 0);
    } catch (...) {
        // What was written stays, as before the failure; short of memory
        // for it, the failure itself still goes on.
        try {
            writer.finish();
        } catch (const std::bad_alloc&) {
        }
        throw;
    }
    writer.finish();
    if (settings_.pretty) out += '\n';
}

std::string Codec::encode(const Value& value) const {
    std::string out;
    encode_to(value, out);
    return out;
}

}  // namespace Velmor::JSON

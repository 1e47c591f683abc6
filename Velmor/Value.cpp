/*
 * Implements a dynamically typed value and the object it can hold, a vector of key and value pairs
 * kept in key order. Lookups hand out iterators and references into that vector, so an insertion
 * or erasure can leave earlier ones dangling. The sorted functions build a whole object at once,
 * using key_order when the input is out of order, instead of inserting members one at a time. The
 * Value conversions switch on kind() to give an integer, a number, a text or a truth value.
 */
#include "Velmor/Value.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <stdexcept>

// Sanitizer builds move an object's members on every insertion and erasure.
#if defined(__SANITIZE_ADDRESS__)
#define VELMOR_OBJECT_RELOCATES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMOR_OBJECT_RELOCATES 1
#endif
#endif

namespace Velmor {

// ---- Object.

namespace {

bool member_less(const Object::value_type& a, const Object::value_type& b) {
    return detail::key_less(a.first, b.first);
}

// Objects up to this size are ordered by an insertion sort, on the stack.
constexpr std::size_t SMALL_OBJECT = 16;

// order[0, n): the indexes of members[0, n) in the order of their keys,
// equal keys in the order they came.
void key_order(const Object::value_type* members, std::size_t n, std::uint32_t* order) {
    for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint32_t>(i);
    auto less = [members](std::uint32_t a, std::uint32_t b) { return member_less(members[a], members[b]); };
    if (n > SMALL_OBJECT) {
        std::stable_sort(order, order + n, less);
        return;
    }
    // Keys c, a, b take the order from 0 1 2 to 1 0 2 and then 1 2 0. The strict comparison stops
    // at an equal key, which is what keeps equal keys in arrival order.
    for (std::size_t i = 1; i < n; ++i) {
        const std::uint32_t moving = order[i];
        std::size_t j = i;
        for (; j > 0 && less(moving, order[j - 1]); --j) order[j] = order[j - 1];
        order[j] = moving;
    }
}

}  // namespace

Object::Object(const Object&) = default;
Object& Object::operator=(const Object&) = default;

Object::Object(std::initializer_list<value_type> items) {
    items_.reserve(items.size());
    for (const auto& item : items) try_emplace(item.first, item.second);
}

Object Object::sorted(std::vector<value_type> items) {
    // Starts at 1 so that an empty or one-member list counts as sorted. Equal neighbours fail the
    // strict test, so a list with duplicates goes on to the other overload.
    std::size_t i = 1;
    while (i < items.size() && member_less(items[i - 1], items[i])) ++i;
    Object o;
    // Strictly ascending input is adopted whole, with no member moved one by one.
    if (i >= items.size()) {
        o.items_ = std::move(items);
        return o;
    }
    return sorted(items.data(), items.data() + items.size());
}

// Moves the members out of the range, so the caller's elements are left in a moved-from state.
Object Object::sorted(value_type* first, value_type* last) {
    const auto n = static_cast<std::size_t>(last - first);
    Object o;
    o.items_.reserve(n);
    std::size_t i = 1;
    while (i < n && member_less(first[i - 1], first[i])) ++i;
    if (i >= n) {
        for (auto* m = first; m != last; ++m) o.items_.push_back(std::move(*m));
        return o;
    }
    std::uint32_t small[SMALL_OBJECT];
    // Allocates only above SMALL_OBJECT; up to 16 members are ordered in the stack array.
    std::vector<std::uint32_t> large(n > SMALL_OBJECT ? n : 0);
    std::uint32_t* order = n > SMALL_OBJECT ? large.data() : small;
    key_order(first, n, order);
    // Of each run of equal keys, the last (as they came) stays.
    for (std::size_t k = 0; k < n; ++k) {
        value_type& m = first[order[k]];
        // Keys b, a, b give the order 1 0 2: a is kept, the first b is skipped because the next
        // key equals it, and the last b is kept. The next member has not been moved from yet, so
        // its key is still readable.
        if (k + 1 < n && first[order[k + 1]].first == m.first) continue;
        o.items_.push_back(std::move(m));
    }
    return o;
}

Value& Object::at(std::string_view key) {
    const iterator it = find(key);
    if (it == end()) throw std::out_of_range("no such object member");
    return it->second;
}

// The cast only reuses the lookup above, which changes nothing in the object.
const Value& Object::at(std::string_view key) const { return const_cast<Object*>(this)->at(key); }

Object::iterator Object::insert_at(iterator at, std::string&& key, Value&& value) {
    // The position is kept as an index because both the relocation and the emplace can invalidate
    // the iterator. The caller must pass the place that keeps the keys in order, as it is not
    // checked here.
    const auto i = at - begin();
    relocate_for_checks();
    items_.emplace(items_.begin() + i, std::move(key), std::move(value));
    return begin() + i;
}

Object::size_type Object::erase(std::string_view key) {
    const iterator it = find(key);
    if (it == end()) return 0;
    erase(it);
    return 1;
}

Object::iterator Object::erase(const_iterator pos) {
    // Taken before the relocation, after which pos may point into freed storage.
    const auto i = pos - begin();
    relocate_for_checks();
    items_.erase(items_.begin() + i);
    return begin() + i;
}

// Moves the members to new storage and frees the old, so that a reference kept across an insertion
// or erasure is reported by the address sanitizer even when the vector had spare capacity. In
// other builds the body is empty.
void Object::relocate_for_checks() {
#ifdef VELMOR_OBJECT_RELOCATES
    // Small objects only: a large one built member by member would take
    // quadratic time.
    constexpr std::size_t CHECKED_SIZE = 64;
    if (items_.size() > CHECKED_SIZE) return;
    std::vector<value_type> fresh;
    // Leaves room for one more, so the emplace in insert_at need not reallocate again.
    fresh.reserve(items_.size() + 1);
    for (auto& item : items_) fresh.push_back(std::move(item));
    items_.swap(fresh);
#endif
}

// ---- Value.

// Special members are defined here, where Value is complete: clang with
// libstdc++ refuses the recursive variant when they are defined inline.
Value::Value(std::nullptr_t) {}
Value::Value(bool b) : v_(b) {}
Value::Value(int i) : v_(static_cast<std::int64_t>(i)) {}
Value::Value(long i) : v_(static_cast<std::int64_t>(i)) {}
Value::Value(long long i) : v_(static_cast<std::int64_t>(i)) {}
Value::Value(unsigned u) : v_(static_cast<std::int64_t>(u)) {}
// Values up to INT64_MAX are stored as Int, so 5 and 5ul have the same kind and compare equal;
// UInt is left for larger ones.
Value::Value(unsigned long u) {
    if (u <= static_cast<unsigned long>(INT64_MAX))
        v_ = static_cast<std::int64_t>(u);
    else
        v_ = static_cast<std::uint64_t>(u);
}
Value::Value(unsigned long long u) {
    if (u <= static_cast<unsigned long long>(INT64_MAX))
        v_ = static_cast<std::int64_t>(u);
    else
        v_ = static_cast<std::uint64_t>(u);
}
Value::Value(double d) : v_(d) {}
// Takes literals directly: without this overload a pointer would convert to bool rather than to
// string_view. A null pointer becomes an empty text.
Value::Value(const char* s) : v_(std::string(s ? s : "")) {}
Value::Value(std::string_view s) : v_(std::string(s)) {}
Value::Value(Array a) : v_(std::move(a)) {}
Value::Value(Object o) : v_(std::move(o)) {}
Value::Value(const Value&) = default;
Value::Value(Value&&) noexcept = default;
Value& Value::operator=(const Value&) = default;

Value Value::object(std::initializer_list<std::pair<const std::string, Value>> pairs) {
    Object o;
    for (const auto& p : pairs) o.insert_or_assign(p.first, p.second);
    return Value(std::move(o));
}

Value Value::array(std::initializer_list<Value> items) { return Value(Array(items)); }

bool Value::is_number() const {
    const Kind k = kind();
    return k == Kind::Int || k == Kind::UInt || k == Kind::Double;
}

namespace {

// Perl's numification of text: optional space, sign, digits; else 0.
double text_to_number(const std::string& s) {
    const char* p = s.c_str();
    char* end = nullptr;
    const double d = std::strtod(p, &end);
    // strtod leaves end at p when it finds no number, so "abc" gives 0, while "3 apples" gives 3.
    return end == p ? 0.0 : d;
}

}  // namespace

std::int64_t Value::to_int() const {
    switch (kind()) {
        case Kind::Bool: return as_bool() ? 1 : 0;
        case Kind::Int: return as_int();
        case Kind::UInt: return static_cast<std::int64_t>(as_uint());
        // The cast drops the fraction toward zero: -2.7 gives -2.
        case Kind::Double: return static_cast<std::int64_t>(as_double());
        case Kind::String: {
            const std::string& s = as_string();
            // from_chars does not skip leading space itself, so it is passed over here.
            std::size_t i = 0;
            while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n')) ++i;
            std::int64_t out = 0;
            // Parsed as an integer first because a double would round large values:
            // "9007199254740993" stays exact. "42abc" gives 42; "+7", which from_chars refuses,
            // gets its 7 from strtod below.
            const auto r = std::from_chars(s.data() + i, s.data() + s.size(), out);
            if (r.ec == std::errc()) return out;
            return static_cast<std::int64_t>(text_to_number(s));
        }
        default: return 0;
    }
}

double Value::to_number() const {
    switch (kind()) {
        case Kind::Bool: return as_bool() ? 1.0 : 0.0;
        case Kind::Int: return static_cast<double>(as_int());
        case Kind::UInt: return static_cast<double>(as_uint());
        case Kind::Double: return as_double();
        case Kind::String: return text_to_number(as_string());
        default: return 0.0;
    }
}

std::string Value::to_string() const {
    switch (kind()) {
        case Kind::Null: return "";
        // False becomes an empty text, not "0", though to_int gives 0 for it.
        case Kind::Bool: return as_bool() ? "1" : "";
        case Kind::Int: return std::to_string(as_int());
        case Kind::UInt: return std::to_string(as_uint());
        case Kind::Double: {
            char buf[64];
            // Fifteen significant digits hide binary rounding: 0.1 + 0.2 is written "0.3". Large
            // exponents switch to the scientific form, so 1e20 gives "1e+20"; the buffer is ample
            // for either.
            const auto r = std::to_chars(buf, buf + sizeof buf, as_double(), std::chars_format::general, 15);
            return std::string(buf, r.ptr);
        }
        case Kind::String: return as_string();
        case Kind::Array: return "ARRAY";
        case Kind::Object: return "HASH";
    }
    return "";
}

// Returns null both for a missing key and for a value that is not an object. The pointer refers
// into the object's vector and can dangle after a later insertion or erasure.
const Value* Value::find(std::string_view key) const {
    if (!is_object()) return nullptr;
    const auto& o = as_object();
    const auto it = o.find(key);
    return it == o.end() ? nullptr : &it->second;
}

Value* Value::find(std::string_view key) {
    return const_cast<Value*>(static_cast<const Value*>(this)->find(key));
}

Value& Value::operator[](std::string_view key) {
    // A null value turns into an empty object on first use, and a missing key is added with a null
    // value, so even a read through this operator can change the value. Use find to look without
    // adding.
    if (is_null()) v_ = Object{};
    auto& o = as_object();
    auto it = o.find(key);
    if (it == o.end()) it = o.emplace(std::string(key), Value()).first;
    return it->second;
}

const Value& Value::at(std::size_t i) const { return as_array().at(i); }

// The variant compares the stored type first, so Int 1 and Double 1.0 are not equal.
bool operator==(const Value& a, const Value& b) { return a.v_ == b.v_; }

bool is_true(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Null: return false;
        case Value::Kind::Bool: return v.as_bool();
        case Value::Kind::Int: return v.as_int() != 0;
        case Value::Kind::UInt: return v.as_uint() != 0;
        case Value::Kind::Double: return v.as_double() != 0.0;
        case Value::Kind::String: {
            const std::string& s = v.as_string();
            // Only the empty text and exactly "0" are false; "0.0" and "00" are true although
            // to_number gives 0 for them.
            return !(s.empty() || s == "0");
        }
        case Value::Kind::Array:
        // True even when empty: the contents are not looked at.
        case Value::Kind::Object: return true;
    }
    return false;
}

}  // namespace Velmor

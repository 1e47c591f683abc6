// Velmor::Value: the one dynamic value of the command.
//
// Exception parameters, the main configuration map, JSON documents, fork
// results and message arguments all share this type.  Strings are bytes
// (std::string), never assumed to be valid UTF-8.  Objects keep their keys
// sorted by byte, which is also the canonical order of the JSON writer.
// Perl truth is is_true(): undef, "", "0", 0 and 0.0 are false.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace Velmor {

class Value;
using Array = std::vector<Value>;

/// The members of an object: one flat array of (key, value) pairs, sorted
/// by the bytes of the key, with the interface of a sorted map.  A lookup
/// is a binary search; a key after the last one is appended.
///
/// Unlike a node-based map, inserting or erasing a member moves the others:
/// it invalidates every iterator, pointer and reference into the object
/// (its members' own contents, such as a nested object's members, are
/// moved with them).  Look a member up again after changing the object.
/// Sanitizer builds move every member of a small object to fresh memory on
/// each insertion and erasure, so that a reference kept across one is
/// reported.
class Object {
  public:
    using key_type = std::string;
    using mapped_type = Value;
    using value_type = std::pair<std::string, Value>;
    using size_type = std::size_t;
    using iterator = value_type*;
    using const_iterator = const value_type*;

    Object() = default;
    Object(const Object&);
    Object(Object&&) noexcept;
    Object& operator=(const Object&);
    Object& operator=(Object&&) noexcept;
    /// Members go last first, as Value's elements do.
    ~Object();
    /// As a map's: of equal keys, the first is kept.
    Object(std::initializer_list<value_type> items);
    template <typename It>
    Object(It first, It last) {
        for (; first != last; ++first) emplace(first->first, first->second);
    }
    /// Members in any order; of equal keys, the last is kept.  Members that
    /// come sorted cost one comparison each.
    static Object sorted(std::vector<value_type> items);
    /// The same, moved from [first, last): each member moves once.
    static Object sorted(value_type* first, value_type* last);

    iterator begin();
    iterator end();
    const_iterator begin() const;
    const_iterator end() const;
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    bool empty() const;
    size_type size() const;
    void clear();
    void reserve(size_type n);

    /// The first member whose key is not less than `key`.
    iterator lower_bound(std::string_view key);
    const_iterator lower_bound(std::string_view key) const;
    iterator find(std::string_view key);
    const_iterator find(std::string_view key) const;
    size_type count(std::string_view key) const { return find(key) == end() ? 0 : 1; }
    bool contains(std::string_view key) const { return find(key) != end(); }
    /// Throws std::out_of_range when absent.
    Value& at(std::string_view key);
    const Value& at(std::string_view key) const;
    /// The member, created null when absent.
    Value& operator[](std::string_view key);

    /// Adds the member unless the key is present; the member and whether
    /// it was added.
    template <typename K, typename... Args>
    std::pair<iterator, bool> try_emplace(K&& key, Args&&... args);
    template <typename K, typename V>
    std::pair<iterator, bool> emplace(K&& key, V&& value) {
        return try_emplace(std::forward<K>(key), std::forward<V>(value));
    }
    /// The same; a hint at end() appends a key after the last one without a
    /// search.
    template <typename K, typename V>
    iterator emplace_hint(const_iterator hint, K&& key, V&& value);
    std::pair<iterator, bool> insert(value_type item);
    template <typename It>
    void insert(It first, It last) {
        for (; first != last; ++first) emplace(first->first, first->second);
    }
    /// Adds the member or replaces the value of the present one.
    template <typename K, typename V>
    std::pair<iterator, bool> insert_or_assign(K&& key, V&& value);

    size_type erase(std::string_view key);
    iterator erase(const_iterator pos);

    friend bool operator==(const Object& a, const Object& b);

  private:
    // Where a key not present goes, and whether it is present there.
    std::pair<iterator, bool> locate(std::string_view key);
    // A member inserted before `at` (whose index survives the move).
    iterator insert_at(iterator at, std::string&& key, Value&& value);
    // Before an insertion or erasure (sanitizer builds only): every member
    // to fresh memory, so that what pointed at the old places is reported.
    void relocate_for_checks();

    std::vector<value_type> items_;
};

class Value {
  public:
    enum class Kind { Null, Bool, Int, UInt, Double, String, Array, Object };

    Value();
    Value(std::nullptr_t);
    Value(bool b);
    Value(int i);
    Value(long i);
    Value(long long i);
    Value(unsigned u);
    Value(unsigned long u);
    Value(unsigned long long u);
    Value(double d);
    Value(const char* s);
    Value(std::string s);
    Value(std::string_view s);
    Value(Array a);
    Value(Object o);
    Value(const Value&);
    Value(Value&&) noexcept;
    Value& operator=(const Value&);
    Value& operator=(Value&&) noexcept;
    ~Value();

    /// An object from name/value pairs: Value::object({{"path", p}, {"error", e}}).
    static Value object(std::initializer_list<std::pair<const std::string, Value>> pairs);
    static Value array(std::initializer_list<Value> items);

    Kind kind() const;
    bool is_null() const { return kind() == Kind::Null; }
    bool is_bool() const { return kind() == Kind::Bool; }
    bool is_int() const { return kind() == Kind::Int; }
    bool is_uint() const { return kind() == Kind::UInt; }
    bool is_double() const { return kind() == Kind::Double; }
    bool is_number() const;
    bool is_string() const { return kind() == Kind::String; }
    bool is_array() const { return kind() == Kind::Array; }
    bool is_object() const { return kind() == Kind::Object; }

    /// Typed access; throws std::bad_variant_access on the wrong kind.
    bool as_bool() const;
    std::int64_t as_int() const;
    std::uint64_t as_uint() const;
    double as_double() const;
    const std::string& as_string() const;
    std::string& as_string();
    const Array& as_array() const;
    Array& as_array();
    const Object& as_object() const;
    Object& as_object();

    /// Perl-style conversions: numbers from numeric text (leading digits,
    /// else 0), text from any scalar (undef is "", true is "1", false "").
    /// Containers convert to a short placeholder text.
    std::int64_t to_int() const;
    double to_number() const;
    std::string to_string() const;

    /// Object member, or nullptr when absent or when this is no object.
    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);
    /// Object member, creating it (and turning a null into an object).
    Value& operator[](std::string_view key);
    /// Array element; throws std::out_of_range.
    const Value& at(std::size_t i) const;

    friend bool operator==(const Value& a, const Value& b);

  private:
    using Storage = std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, std::string, Array,
                                 Object>;
    Storage v_;
};

/// Perl truth: undef, "", "0", numeric zero, empty containers are false...
/// except that, as in Perl, a container (reference) is always true.
bool is_true(const Value& v);

// The accessors every walk over a value calls, inline.
inline Value::Kind Value::kind() const { return static_cast<Kind>(v_.index()); }
inline bool Value::as_bool() const { return std::get<bool>(v_); }
inline std::int64_t Value::as_int() const { return std::get<std::int64_t>(v_); }
inline std::uint64_t Value::as_uint() const { return std::get<std::uint64_t>(v_); }
inline double Value::as_double() const { return std::get<double>(v_); }
inline const std::string& Value::as_string() const { return std::get<std::string>(v_); }
inline std::string& Value::as_string() { return std::get<std::string>(v_); }
inline const Array& Value::as_array() const { return std::get<Array>(v_); }
inline Array& Value::as_array() { return std::get<Array>(v_); }
inline const Object& Value::as_object() const { return std::get<Object>(v_); }
inline Object& Value::as_object() { return std::get<Object>(v_); }

// The special members that every walk over values calls, inline.  (They
// are defined here, after the class, where Value is complete: clang with
// libstdc++ refuses the recursive variant when they are defined in it.
// The move constructor stays in Value.cpp: g++ 12 reports
// maybe-uninitialized false positives wherever it is inlined.)

inline Value::Value() = default;
inline Value::Value(std::string s) : v_(std::move(s)) {}
inline Value& Value::operator=(Value&&) noexcept = default;

// Elements and members go in the reverse order of their making (as the
// members of a class do): memory freed last-made-first is what the
// allocator hands out again, where freeing from the front has it return the
// whole of a large document's memory to the system only to fault it in again
// for the next one.
inline Value::~Value() {
    if (auto* a = std::get_if<Array>(&v_))
        while (!a->empty()) a->pop_back();
}

inline Object::Object(Object&&) noexcept = default;
inline Object& Object::operator=(Object&&) noexcept = default;
inline Object::~Object() {
    while (!items_.empty()) items_.pop_back();
}

// Object's members that need Value complete.

namespace detail {

/// a < b by unsigned bytes, as std::string_view compares them.  Keys are
/// short and often share a prefix ("setting_1", "setting_2"): eight bytes
/// are compared at a time, as one big-endian word.
inline bool key_less(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        if (x != y) {
            if constexpr (std::endian::native == std::endian::little) {
                x = __builtin_bswap64(x);
                y = __builtin_bswap64(y);
            }
            return x < y;
        }
    }
    for (; i < n; ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

}  // namespace detail

inline bool Object::empty() const { return items_.empty(); }
inline Object::size_type Object::size() const { return items_.size(); }
inline void Object::clear() { items_.clear(); }
inline void Object::reserve(size_type n) { items_.reserve(n); }
inline Object::iterator Object::begin() { return items_.data(); }
inline Object::iterator Object::end() { return items_.data() + items_.size(); }
inline Object::const_iterator Object::begin() const { return items_.data(); }
inline Object::const_iterator Object::end() const { return items_.data() + items_.size(); }

template <typename K, typename... Args>
std::pair<Object::iterator, bool> Object::try_emplace(K&& key, Args&&... args) {
    const auto [at, found] = locate(std::string_view(key));
    if (found) return {at, false};
    return {insert_at(at, std::string(std::forward<K>(key)), Value(std::forward<Args>(args)...)), true};
}

template <typename K, typename V>
Object::iterator Object::emplace_hint(const_iterator hint, K&& key, V&& value) {
    const std::string_view k(key);
    if (hint == end() && (empty() || detail::key_less(items_.back().first, k)))
        return insert_at(end(), std::string(std::forward<K>(key)), Value(std::forward<V>(value)));
    return try_emplace(std::forward<K>(key), std::forward<V>(value)).first;
}

template <typename K, typename V>
std::pair<Object::iterator, bool> Object::insert_or_assign(K&& key, V&& value) {
    const auto [at, found] = locate(std::string_view(key));
    if (found) {
        at->second = std::forward<V>(value);
        return {at, false};
    }
    return {insert_at(at, std::string(std::forward<K>(key)), Value(std::forward<V>(value))), true};
}


inline Object::const_iterator Object::lower_bound(std::string_view key) const {
    // A binary search on the keys' bytes.
    const_iterator lo = begin();
    std::size_t n = items_.size();
    while (n > 0) {
        const std::size_t half = n / 2;
        if (detail::key_less(lo[half].first, key)) {
            lo += half + 1;
            n -= half + 1;
        } else {
            n = half;
        }
    }
    return lo;
}

inline Object::iterator Object::lower_bound(std::string_view key) {
    return const_cast<iterator>(static_cast<const Object*>(this)->lower_bound(key));
}

inline Object::const_iterator Object::find(std::string_view key) const {
    const const_iterator at = lower_bound(key);
    return at != end() && std::string_view(at->first) == key ? at : end();
}

inline Object::iterator Object::find(std::string_view key) {
    return const_cast<iterator>(static_cast<const Object*>(this)->find(key));
}

inline std::pair<Object::iterator, bool> Object::locate(std::string_view key) {
    const iterator at = lower_bound(key);
    return {at, at != end() && std::string_view(at->first) == key};
}

inline bool operator==(const Object& a, const Object& b) { return a.items_ == b.items_; }

inline std::pair<Object::iterator, bool> Object::insert(value_type item) {
    return try_emplace(std::move(item.first), std::move(item.second));
}

inline Value& Object::operator[](std::string_view key) {
    const auto [at, found] = locate(key);
    if (found) return at->second;
    return insert_at(at, std::string(key), Value())->second;
}

}  // namespace Velmor

// Velmor::Value: the one dynamic value of the command.
//
// Exception parameters, the main configuration map, JSON documents, fork
// results and message arguments all share this type.  Strings are bytes
// (std::string), never assumed to be valid UTF-8.  Objects keep their keys
// sorted by byte, which is also the canonical order of the JSON writer.
// Perl truth is is_true(): undef, "", "0", 0 and 0.0 are false.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace Velmor {

class Value;
using Array = std::vector<Value>;
using Object = std::map<std::string, Value, std::less<>>;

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

// The accessors every walk over a value calls, inline.  (The special
// members stay in Value.cpp: clang with libstdc++ refuses the recursive
// variant when they are defined in the class, and g++ 12 reports
// maybe-uninitialized false positives wherever they are inlined.)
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

}  // namespace Velmor

// Velmor::JSON::Codec: the JSON reader and writer under Velmor::JSON.
//
// Bytes in, bytes out: string contents are copied as they stand, whatever
// their encoding; "\uXXXX" escapes left in a text decode to UTF-8 (a
// surrogate pair to one code point; a lone surrogate is an error).
// Integers are int64 when they fit, else uint64, else double; a double out
// of range is an error.  Duplicate keys: the last one wins.  Nesting deeper
// than MAX_DEPTH fails on parse and on dump.  White space is space, TAB, LF
// and CR only.
//
// Relaxed mode accepts, in addition: one trailing comma in an array or an
// object, "#" comments to the end of the line wherever white space may
// stand, and a raw TAB inside strings.  Nothing else (no "//", no NaN, no
// single quotes).
//
// Objects keep their keys sorted, so every dump lists keys sorted by byte.
// A codec is immutable and may be shared.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Velmor/Value.hpp"

namespace Velmor::JSON {

/// Deepest nesting of arrays and objects that a parse or a dump accepts.
inline constexpr int MAX_DEPTH = 512;

struct CodecSettings {
    bool relaxed = false;
    /// Keys sorted (always so; kept for the callers' settings).
    bool canonical = false;
    /// Indentation by 3 spaces, "key" : value, a final newline.
    bool pretty = false;
};

/// A malformed text: what is wrong and the byte offset where.
class ParseError : public std::runtime_error {
  public:
    ParseError(const std::string& what, std::size_t offset) : std::runtime_error(what), offset_(offset) {}
    std::size_t offset() const { return offset_; }

  private:
    std::size_t offset_;
};

class Codec final {
  public:
    explicit Codec(CodecSettings settings = {}) : settings_(settings) {}

    /// The value of a whole text.  Throws ParseError.
    Value decode(std::string_view text) const;
    /// The text of a value.  Throws PlainError for a non-finite double or
    /// nesting deeper than MAX_DEPTH.
    std::string encode(const Value& value) const;
    /// The same, appended to `out`.
    void encode_to(const Value& value, std::string& out) const;

    const CodecSettings& settings() const { return settings_; }

  private:
    CodecSettings settings_;
};

}  // namespace Velmor::JSON

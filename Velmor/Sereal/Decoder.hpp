// Velmor::Sereal::Decoder: reads one Sereal document (protocol versions 1
// to 5) into a Velmor::Value.
//
// The decoder made by create() refuses Snappy bodies, requires strings
// marked as UTF-8 to be well-formed (RFC 3629: no overlongs, surrogates or
// code points above U+10FFFF; hash keys included), refuses objects (nothing
// is ever blessed) and refuses nesting deeper than MAX_RECURSION_DEPTH.
// Bodies compressed with zlib or zstd are inflated into at most
// MAX_UNCOMPRESSED_SIZE bytes; a declared size must match the real one.
//
// The value model is a tree: a reference is its referent (`\"x"` reads as
// "x"), a second reference to the same data (REFP, ALIAS) gets a copy of it,
// and a reference back into data that is still being read (a cycle) is
// refused.  Copies count against MAX_NODES and MAX_STRING_BYTES (padding
// bytes count as string bytes), so shared data cannot blow up the memory or
// the time.  Strings are bytes as they stand (a byte string keeps its bytes;
// no Latin-1 conversion); hash keys compare by byte and must be unique.  Integers are Int, or UInt above INT64_MAX;
// FLOAT and DOUBLE are Double; undef is null; the booleans are Bool.
// Exactly one root item; only PAD bytes may follow it.
//
// A decoder keeps no state between calls; decode() may be called from
// several threads at once.
#pragma once

#include <cstddef>
#include <string_view>

#include "Velmor/detail/Runtime.hpp"
#include "Velmor/Value.hpp"

namespace Velmor::Sereal {

/// Every refused or malformed document.  The text names the fault and, where
/// there is one, the body position; it never quotes the document's data.
class DecodeError : public PlainError {
  public:
    using PlainError::PlainError;
};

class Decoder final {
  public:
    /// Nesting deeper than this is refused.
    static constexpr int MAX_RECURSION_DEPTH = 100;
    /// Largest body a compressed document may inflate to.
    static constexpr std::size_t MAX_UNCOMPRESSED_SIZE = 16 * 1024 * 1024;
    /// Most values one document may produce, copies of shared data included.
    static constexpr std::size_t MAX_NODES = 1024 * 1024;
    /// Most string bytes one document may produce, copies included.
    static constexpr std::size_t MAX_STRING_BYTES = 64 * 1024 * 1024;

    /// A decoder with the command's settings: refuse_snappy, validate_utf8,
    /// no_bless_objects, refuse_objects, max_recursion_depth 100.
    static Decoder create();

    /// The data of the document `document` (the whole input: exactly one
    /// document).  Throws DecodeError for anything refused or malformed;
    /// never reads outside the input.
    Value decode(std::string_view document) const;

    /// The settings, as the command sets them up.
    bool refuse_snappy() const { return true; }
    bool validate_utf8() const { return true; }
    bool no_bless_objects() const { return true; }
    bool refuse_objects() const { return true; }
    int max_recursion_depth() const { return MAX_RECURSION_DEPTH; }

  private:
    Decoder() = default;
};

}  // namespace Velmor::Sereal

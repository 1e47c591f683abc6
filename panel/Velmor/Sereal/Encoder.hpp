// Velmor::Sereal::Encoder: writes a Velmor::Value as one Sereal document.
//
// The document is protocol version 5 (the magic "=\xF3rl"), raw body, no
// header suffix, one root item; every reader of version 5
// (Velmor::Sereal::Decoder, the Perl Sereal::Decoder 5) reads it.  A map is a
// reference to a hash with its keys in byte order, an array a reference to
// an array; a string that is well-formed UTF-8 and not plain ASCII is
// written as UTF-8 text (a character string for a Perl reader), any other
// string as bytes; a map key also goes as bytes when its Latin-1 form is a
// byte key of the same map (a Perl reader would take the two for one key).
// Integers take their smallest form, doubles are DOUBLE, null is UNDEF and
// the booleans are YES/NO (Perl booleans).  Nothing is
// tracked, copied, compressed or blessed.
//
// The encoder keeps no state; encode() may be called from a forked child
// (it only allocates).
#pragma once

#include <string>

#include "Velmor/detail/Runtime.hpp"
#include "Velmor/Value.hpp"

namespace Velmor::Sereal {

/// Data the encoder refuses (nesting too deep to write).
class EncodeError : public PlainError {
  public:
    using PlainError::PlainError;
};

class Encoder final {
  public:
    /// The protocol version written.
    static constexpr int PROTOCOL_VERSION = 5;
    /// Nesting deeper than this (arrays and maps) is refused: the writer
    /// recurses, and this bounds its stack.  Limits of a reader are the
    /// reader's: a document nested deeper than Velmor::Sereal::Decoder
    /// accepts (100) is written, and its refusal tells the reader what came
    /// (a fork's result above all).
    static constexpr int MAX_DEPTH = 1000;

    static Encoder create();

    /// The document for `data`.  Throws EncodeError for nesting deeper than
    /// MAX_DEPTH; otherwise every Value encodes.
    std::string encode(const Value& data) const;

  private:
    Encoder() = default;
};

}  // namespace Velmor::Sereal

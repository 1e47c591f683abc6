// Velmor::Pack: fixed binary records as maps from field name to value.
//
// A packer is made from (name, code) pairs.  Codes, in the machine's byte
// order and sizes: c C (8 bits), s S (16), l L i I (32), q Q j J (64),
// lower case signed; aN (N bytes, NUL padded), xN (N zero bytes, no
// value).  Records exchanged with the kernel (inotify event headers,
// resource-limit pairs) are read and built with it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Velmor/Value.hpp"

namespace Velmor {

class Pack final {
  public:
    /// template_list: name, code, name, code ...  An odd count or an
    /// unknown code throws PlainError.
    explicit Pack(const std::vector<std::string>& template_list);

    /// The record: each field's value (a number, or text for aN) in
    /// template order; a missing field packs as zero / empty.  Numbers
    /// wrap to the field's width, texts are cut or NUL padded.
    std::string pack_from_hashref(const Object& values) const;
    /// The map of field values.  A record shorter than sizeof_() throws
    /// Params::Invalid; extra bytes are ignored.
    Object unpack_to_hashref(std::string_view record) const;
    /// Bytes in one record.
    std::size_t sizeof_() const;
    /// A record of sizeof_() zero bytes, ready for a system call to fill.
    std::string malloc() const;

    const std::string& template_str() const { return template_str_; }
    const std::vector<std::string>& keys() const { return keys_; }

  private:
    struct Field {
        char code;
        std::size_t count;  // aN / xN
        std::size_t size;
        bool has_value;
    };
    std::string template_str_;
    std::vector<std::string> keys_;
    std::vector<Field> fields_;  // one per key, plus the leading x0
    mutable std::optional<std::size_t> sizeof_cache_;
};

}  // namespace Velmor

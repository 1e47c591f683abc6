// Velmor::PwCache::Find: the first line of a password-format file whose
// field at a position equals a value, found by a chunked text search.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Velmor::PwCache::Find {

/// Bytes read at a time.
inline constexpr std::size_t PW_CHUNK_SIZE = 131072;

/// A password-format line split at every ":" (empty fields kept).
std::vector<std::string> split_fields(std::string_view line);

/// The fields (split at ":") of the first line whose field `field` equals
/// `value`, read from the open descriptor's current position; none when
/// there is no such line or the value holds ":" or a line break.  With
/// `lowercase`, the comparison ignores ASCII case; the fields are returned
/// as they stand.  Throws PlainError on a read error.
std::optional<std::vector<std::string>> field_with_value_in_pw_file(int fd, int field, std::string_view value,
                                                                    bool lowercase = false);

}  // namespace Velmor::PwCache::Find

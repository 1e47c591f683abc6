// Velmor::FileUtils::Attr: the file-system attribute flags of a file.
#pragma once

#include <string_view>

#include "Velmor/Value.hpp"

namespace Velmor::FileUtils::Attr {

/// {"IMMUTABLE": 0|1, "APPEND_ONLY": 0|1}; both 0 when the flags cannot be
/// read (missing file, a file system without them).  Never throws.
Object get_file_or_fh_attributes(std::string_view path);
Object get_file_or_fh_attributes(int fd);

}  // namespace Velmor::FileUtils::Attr

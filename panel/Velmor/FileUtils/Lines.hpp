// Velmor::FileUtils::Lines: questions about the lines of a text file.
#pragma once

#include <string>
#include <string_view>

#include "Velmor/Regex.hpp"

namespace Velmor::FileUtils::Lines {

/// True when the file holds `text` anywhere.  False when it cannot be read.
bool has_txt_in_file(const std::string& path, std::string_view text);
/// True when a line of the file (without its line break) matches `pattern`.
/// False when it cannot be read.
bool has_txt_in_file(const std::string& path, const Regex& pattern);

}  // namespace Velmor::FileUtils::Lines

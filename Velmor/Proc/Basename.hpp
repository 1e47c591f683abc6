// Velmor::Proc::Basename: the program name in one word of a command line.
#pragma once

#include <string>
#include <string_view>

namespace Velmor::Proc::Basename {

/// "" for an empty word; a word holding white space is cut before it; an
/// absolute path gives the part after its last "/"; anything else as it is.
std::string getbasename(std::string_view word);

}  // namespace Velmor::Proc::Basename

#include "Velmor/Proc/Basename.hpp"

namespace Velmor::Proc::Basename {

std::string getbasename(std::string_view word) {
    if (word.empty()) return {};
    const auto blank = word.find_first_of(" \t\n\r\f\v");
    if (blank != std::string_view::npos) word = word.substr(0, blank);
    if (!word.empty() && word.front() == '/') word = word.substr(word.rfind('/') + 1);
    return std::string(word);
}

}  // namespace Velmor::Proc::Basename

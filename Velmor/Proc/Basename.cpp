#include "Velmor/Proc/Basename.hpp"
#include "Velmor/detail/Path.hpp"

namespace Velmor::Proc::Basename {

std::string getbasename(std::string_view word) {
    if (word.empty()) return {};
    const auto blank = word.find_first_of(" \t\n\r\f\v");
    if (blank != std::string_view::npos) word = word.substr(0, blank);
    if (!word.empty() && word.front() == '/') return detail::split_path(word).name;
    return std::string(word);
}

}  // namespace Velmor::Proc::Basename

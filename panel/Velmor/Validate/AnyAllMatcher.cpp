#include "Velmor/Validate/AnyAllMatcher.hpp"

#include <algorithm>

#include "Velmor/Exception.hpp"

namespace Velmor::Validate::AnyAllMatcher {

int match(const std::vector<std::string>& items, std::string_view match_word,
          const std::function<bool(const std::string&)>& test) {
    if (match_word == "all") return std::all_of(items.begin(), items.end(), test) ? 1 : 0;
    if (match_word == "any") return std::any_of(items.begin(), items.end(), test) ? 1 : 0;
    throw Exception::create("Params::Invalid", Object{{"name", std::string(match_word)}});
}

}  // namespace Velmor::Validate::AnyAllMatcher

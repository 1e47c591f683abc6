// Velmor::Validate::AnyAllMatcher: a test applied to a list of items, the
// answer true when all of them (match word "all") or at least one ("any")
// pass.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Velmor::Validate::AnyAllMatcher {

/// 1 or 0.  "all" of an empty list is 1, "any" of it 0.  Throws
/// Params::Invalid for another match word.
int match(const std::vector<std::string>& items, std::string_view match_word,
          const std::function<bool(const std::string&)>& test);

}  // namespace Velmor::Validate::AnyAllMatcher

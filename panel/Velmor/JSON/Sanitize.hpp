// Velmor::JSON::Sanitize: plain data for any value.
#pragma once

#include "Velmor/Value.hpp"

namespace Velmor::JSON::Sanitize {

/// A copy made of maps, lists, texts and numbers only: non-finite numbers
/// become their text ("inf", "nan").  Every Value is otherwise plain data.
Value filter_to_json(const Value& data);

}  // namespace Velmor::JSON::Sanitize

// Velmor::OS::All: the distributions the panel supports, each with a class
// Velmor::OS::<Name><major> of its own.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace Velmor::OS::All {

/// [name, major] pairs, the name spelled as in the class name ("Debian").
const std::vector<std::pair<std::string, long>>& supported_distros();

}  // namespace Velmor::OS::All

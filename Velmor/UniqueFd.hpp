// Velmor::UniqueFd: the descriptor owner of the file modules; the same
// type as Velmor::Fd.
#pragma once

#include "Velmor/Fd.hpp"

namespace Velmor {

using UniqueFd = Fd;

}  // namespace Velmor

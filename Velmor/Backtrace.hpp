// Velmor::Backtrace: readable texts for the frames of a call back-trace.
#pragma once

#include <string>
#include <vector>

namespace Velmor::Backtrace {

/// One text per frame: the function's name (demangled when it is a C++
/// name) and the object file it lies in; "?" when nothing is known.
std::vector<std::string> frame_texts(void* const* frames, int count);

}  // namespace Velmor::Backtrace

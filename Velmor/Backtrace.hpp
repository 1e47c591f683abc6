// Velmor::Backtrace: readable texts for the frames of a call back-trace.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Velmor::Backtrace {

/// One text per named frame, innermost first: the function's name,
/// demangled when it is a C++ name, without its parameters, ABI tags or any
/// address.  Frames without a name are left out, and the trace ends at the
/// program's entry (nothing of the C library's start-up code below it).
std::vector<std::string> frame_texts(void* const* frames, int count);

/// The same for the texts the C library gives frames ("file(symbol+0x1f)
/// [0x...]").
std::vector<std::string> readable_frames(const std::vector<std::string_view>& raw);

}  // namespace Velmor::Backtrace

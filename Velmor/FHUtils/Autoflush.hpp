// Velmor::FHUtils::Autoflush: flushing after every write.
#pragma once

#include <cstdio>

namespace Velmor::FHUtils::Autoflush {

/// Makes the stream unbuffered, so every write reaches its descriptor at
/// once; the process's standard output stays what it was.  A descriptor
/// (int) is never buffered: nothing to do.
void enable(std::FILE* stream);
inline void enable(int /*fd*/) {}

}  // namespace Velmor::FHUtils::Autoflush

// Velmor::FHUtils::OS: whether a handle is backed by an open descriptor.
#pragma once

#include <cstdio>

namespace Velmor::FHUtils::OS {

/// True when fd is an open descriptor of this process.
bool is_os_filehandle(int fd) noexcept;
/// True when the stream has an open descriptor (memory streams have none).
bool is_os_filehandle(std::FILE* stream) noexcept;

}  // namespace Velmor::FHUtils::OS

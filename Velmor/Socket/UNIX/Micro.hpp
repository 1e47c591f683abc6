// Velmor::Socket::UNIX::Micro: connecting UNIX-domain stream sockets,
// including abstract names (a path that begins with a NUL byte).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "Velmor/detail/UniqueFd.hpp"

namespace Velmor::Socket::UNIX::Micro {

/// One less than the 108 bytes of sockaddr_un's path.
inline constexpr std::size_t MAX_PATH_LENGTH = 107;
/// The first byte of an abstract name.
inline constexpr char ABSTRACT_MARKER = '\0';

/// Creates a close-on-exec stream socket on handle (warns when that fails)
/// and connects it to path; true when connected, else false with errno.
bool connect(detail::UniqueFd& handle, std::string_view path);

/// The packed sockaddr_un bytes (family, then the path; an abstract name
/// without terminator).  Throws PlainError for a path above 107 bytes.
std::string micro_sockaddr_un(std::string_view path);
/// The path of a packed address (with its marker for an abstract name).
std::string unpack_sockaddr_un(std::string_view packed);

}  // namespace Velmor::Socket::UNIX::Micro

/*
 * Converts between socket paths and the byte form of a UNIX socket address, and connects with it.
 * connect() packs the path first, copies the bytes over a zeroed sockaddr_un and passes the packed
 * size as the address length. That length matters for abstract names, where the kernel counts each
 * byte given as part of the name.
 */
#include "Velmor/Socket/UNIX/Micro.hpp"

#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>

#include "Velmor/Exception.hpp"
#include "Velmor/detail/Child.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/detail/Warn.hpp"

namespace Velmor::Socket::UNIX::Micro {

namespace {

constexpr std::size_t FAMILY_BYTES = 2;

}  // namespace

std::string micro_sockaddr_un(std::string_view path) {
    if (path.size() > MAX_PATH_LENGTH) {
        throw PlainError("The socket path “" + std::string(path) + "” is " + std::to_string(path.size() - MAX_PATH_LENGTH) +
                         " byte(s) longer than the limit of " + std::to_string(MAX_PATH_LENGTH) + " bytes.");
    }
    // The family as a 16-bit little-endian number, then the path: an
    // abstract name as it stands (its length is the address length), a
    // file-system path with its terminating NUL.
    std::string packed;
    packed += static_cast<char>(AF_UNIX & 0xff);
    packed += static_cast<char>((AF_UNIX >> 8) & 0xff);
    packed.append(path);
    // "/run/a" packs to 2 + 6 + 1 = 9 bytes.
    if (path.empty() || path[0] != ABSTRACT_MARKER) packed += '\0';
    return packed;
}

std::string unpack_sockaddr_un(std::string_view packed) {
    if (packed.size() <= FAMILY_BYTES) return {};
    const std::string_view rest = packed.substr(FAMILY_BYTES);
    // An abstract name may hold further NUL bytes, so it is returned whole, not cut at the first
    // one.
    if (rest[0] == ABSTRACT_MARKER) return std::string(rest);
    return std::string(rest.substr(0, rest.find('\0')));
}

bool connect(detail::UniqueFd& handle, std::string_view path) {
    // Packed before the handle is touched: a path that is too long throws and leaves the old
    // descriptor in place.
    const std::string packed = micro_sockaddr_un(path);
    handle.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!handle) Velmor::detail::warn("The system failed to create a UNIX socket: " + errno_text(errno));
    sockaddr_un addr{};
    // Fits: the longest packed form is 2 + 107 + 1 = 110 bytes, the size of sockaddr_un.
    std::memcpy(&addr, packed.data(), packed.size());
    return ::connect(handle.get(), reinterpret_cast<const sockaddr*>(&addr), static_cast<socklen_t>(packed.size())) ==
           0;
}

}  // namespace Velmor::Socket::UNIX::Micro

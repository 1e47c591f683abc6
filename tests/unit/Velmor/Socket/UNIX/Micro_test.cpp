// UNIX socket addresses and connections.
#include "Velmor/Socket/UNIX/Micro.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

#include "Velmor/detail/Runtime.hpp"
#include "Velmor/detail/UniqueFd.hpp"

namespace Velmor {
namespace {

TEST(SocketUnixMicro, AddressesAndConnections) {
    using namespace Socket::UNIX::Micro;
    // The family (1, little-endian), the path, its terminating NUL.
    EXPECT_EQ(micro_sockaddr_un(std::string(107, 'p')), std::string("\x01\x00", 2) + std::string(107, 'p') + '\0');
    try {
        // On Linux sun_path has 108 bytes, so a path of 107 leaves just enough room for its NUL
        // and one of 108 is over by 1.
        micro_sockaddr_un(std::string(108, 'p'));
        FAIL();
    } catch (const PlainError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "The socket path “" + std::string(108, 'p') + "” is 1 byte(s) longer than the limit of 107 bytes.");
    }
    // The leading NUL marks an abstract name. It is added as a counted string, since a literal
    // starting with NUL would convert to an empty one.
    const std::string abstract = std::string(1, '\0') + "rekindle-test";
    EXPECT_EQ(unpack_sockaddr_un(micro_sockaddr_un(abstract)), abstract);
    EXPECT_EQ(unpack_sockaddr_un(micro_sockaddr_un("/run/x.sock")), "/run/x.sock");

    // A real listener under an abstract name unique to this test.
    const std::string name = std::string(1, '\0') + "rekindle-micro-test-" + std::to_string(::getpid());
    detail::UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, name.data(), name.size());
    // The length ends with the name: in an abstract address every byte counts, so passing the full
    // structure size would bind a different name, padded with NULs.
    ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&addr),
                     static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size())),
              0);
    ASSERT_EQ(::listen(listener.get(), 1), 0);
    detail::UniqueFd client;
    // Succeeds without an accept, because the kernel queues the connection for the listener.
    EXPECT_TRUE(connect(client, name));
    detail::UniqueFd other;
    // A name nobody listens on gives false, not an exception.
    EXPECT_FALSE(connect(other, name + "-missing"));
}

}  // namespace
}  // namespace Velmor

// System calls by name.
#include "Velmor/Syscall.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "Velmor/Exception.hpp"
#include "Velmor/Signal/Numbers.hpp"
#include "Velmor/detail/Runtime.hpp"

namespace Velmor {
namespace {

TEST(Syscall, ByName) {
    // Refused by name, before any process could be created.
    EXPECT_THROW(Syscall::syscall("fork"), PlainError);
    EXPECT_EQ(Syscall::syscall("getsid", {0}), ::getsid(0));
    // A value the failing call would not set, so the check at the end shows that errno is restored
    // and the error travels only in the exception.
    errno = 42;
    try {
        Syscall::syscall("close", {-1});
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.type(), "System::CallFailed");
        EXPECT_EQ(e.get("error").to_int(), EBADF);
        EXPECT_EQ(e.get("call").to_string(), "close");
    }
    EXPECT_EQ(errno, 42);
    // 112 is the number of setsid on x86-64 Linux; other architectures differ.
    EXPECT_EQ(Syscall::name_to_number("setsid"), 112);
    EXPECT_EQ(Signal::Numbers::SIGNAL_NUMBER.at("TERM"), SIGTERM);
}

}  // namespace
}  // namespace Velmor

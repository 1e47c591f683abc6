/*
 * Checks that error_message gives the system's text for known error numbers and, for unknown or
 * negative ones, a text that carries the number.
 */
#include "Velmor/detail/ErrorText.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace Velmor::detail {
namespace {

TEST(ErrorText, SystemMessagesAndUnknownNumbers) {
    EXPECT_EQ(error_message(ENOENT), "No such file or directory");
    EXPECT_EQ(error_message(EACCES), "Permission denied");
    EXPECT_EQ(error_message(0), "Success");
    EXPECT_EQ(error_message(123456), "Unknown error 123456");
    EXPECT_EQ(error_message(-1), "Unknown error -1");
}

}  // namespace
}  // namespace Velmor::detail

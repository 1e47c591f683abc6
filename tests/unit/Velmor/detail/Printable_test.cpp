/*
 * Checks that printable keeps plain ASCII and writes control bytes, the backslash and bytes from
 * 0x7f up as \x with two hex digits.
 */
#include "Velmor/detail/Printable.hpp"

#include <gtest/gtest.h>

namespace Velmor::detail {
namespace {

TEST(Printable, OnlyPlainBytesStandAsTheyAre) {
    // The backslash is escaped too, so text can't imitate an escape.
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"exim-4.96_x.service", "exim-4.96_x.service"},
        {"", ""},
        {"two words", "two words"},
        {"a\nforged: line", "a\\x0aforged: line"},
        {"\x1b[2Jwiped", "\\x1b[2Jwiped"},
        {"back\\slash", "back\\x5cslash"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"del\x7f", "del\\x7f"},
        {"caf\xc3\xa9", "caf\\xc3\\xa9"},
        {"tab\there\r", "tab\\x09here\\x0d"},
    };
    for (const auto& c : cases) EXPECT_EQ(printable(c.text), c.shown) << c.shown;
}

}  // namespace
}  // namespace Velmor::detail

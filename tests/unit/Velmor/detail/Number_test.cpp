// The strict number parser: PIDs from files and program output, numbers of
// options.
#include "Velmor/detail/Number.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "Velmor/detail/Runtime.hpp"

namespace Velmor::detail {
namespace {

// Blanks before the digits and any text after them are tolerated, but the value must lie between 2
// and 4194304. "1234abc" gives 1234, while "0x10" gives nothing, as its leading digits are just 0.
// The two longest numbers overflow 32 and 64 bits and must not wrap round to a valid PID.
TEST(Number, PidFromLeadingDigitsOfFirstLine) {
    const struct {
        std::string text;
        std::optional<pid_t> pid;
    } cases[] = {
        {"1234", 1234},
        {"1234\n", 1234},
        {"1234abc\n", 1234},
        {"  1234 \r\n", 1234},
        {"1234\n5678\n", 1234},
        {"\n1234\n", std::nullopt},  // the first line holds no digits
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"-5", std::nullopt},
        {"+5", std::nullopt},
        {"0", std::nullopt},
        {"1", std::nullopt},  // init is never signalled
        {"2", 2},
        {"4194304", 4194304},
        {"4194305", std::nullopt},  // above the largest PID
        {"3000000000", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_pid(c.text), c.pid) << '"' << c.text << '"';
}

// Unlike parse_pid, this takes the text as a whole: blanks, a plus sign or a lone minus refuse it.
// Both bounds belong to the range.
TEST(Number, WholeTextIntegers) {
    EXPECT_EQ(parse_integer("42", 0, 100), 42);
    EXPECT_EQ(parse_integer("-3", -10, 10), -3);
    EXPECT_EQ(parse_integer("-3", 0, 10), std::nullopt);  // no sign where none is meaningful
    EXPECT_EQ(parse_integer("+3", -10, 10), std::nullopt);
    EXPECT_EQ(parse_integer(" 3", 0, 10), std::nullopt);
    EXPECT_EQ(parse_integer("3 ", 0, 10), std::nullopt);
    EXPECT_EQ(parse_integer("", 0, 10), std::nullopt);
    EXPECT_EQ(parse_integer("-", -10, 10), std::nullopt);
    EXPECT_EQ(parse_integer("11", 0, 10), std::nullopt);
    // Fits 64 bits but not an int, so the bound must be checked before any narrowing.
    EXPECT_EQ(parse_integer("3000000000", 0, std::numeric_limits<int>::max()), std::nullopt);
    EXPECT_EQ(parse_integer("9223372036854775807", 0, std::numeric_limits<std::int64_t>::max()),
              std::numeric_limits<std::int64_t>::max());
    // One more than 64 bits can hold: refused, neither wrapped nor cut down to the maximum.
    EXPECT_EQ(parse_integer("9223372036854775808", 0, std::numeric_limits<std::int64_t>::max()), std::nullopt);
}

TEST(Number, ErrorsNameTheOption) {
    EXPECT_EQ(parse_integer_or_throw("7", "--restart-attempt", 0, 99), 7);
    try {
        // Too long even for 64 bits, yet still reported as out of range and not as something other
        // than a number.
        parse_integer_or_throw("99999999999999999999", "--restart-attempt", 0, 2147483647);
        FAIL() << "no error";
    } catch (const PlainError& e) {
        EXPECT_STREQ(e.what(), "The value “99999999999999999999” of --restart-attempt is out of range (0 to 2147483647).");
    }
    try {
        // The second argument only names the source of the value in the message, so a file's path
        // serves as well as an option.
        parse_integer_or_throw("x1", "/etc/some.conf", 0, 9);
        FAIL() << "no error";
    } catch (const PlainError& e) {
        EXPECT_STREQ(e.what(), "The value “x1” of /etc/some.conf is not a whole number.");
    }
}

}  // namespace
}  // namespace Velmor::detail

/*
 * Counts, splits and converts text without rejecting malformed input. A byte outside a well-formed
 * sequence counts as one character: the character list keeps it as it is, while the code point
 * list shows U+FFFD, so only the former can give back the original bytes.
 */
#include "Velmor/UTF8.hpp"

#include <gtest/gtest.h>

namespace {

using namespace Velmor::UTF8;

TEST(UTF8, CountsAndSplitsByCharacter) {
    struct Case {
        std::string text;
        std::vector<std::string> chars;
        std::vector<char32_t> code_points;
    } cases[] = {
        {"", {}, {}},
        {"\xc3\xa9" "a", {"\xc3\xa9", "a"}, {0xe9, 'a'}},
        {"\xe2\x82\xac\xf0\x9f\x98\x80", {"\xe2\x82\xac", "\xf0\x9f\x98\x80"}, {0x20ac, 0x1f600}},
        // Bytes outside well-formed UTF-8 count one each and are kept.
        {"a\xff" "b", {"a", "\xff", "b"}, {'a', 0xfffd, 'b'}},
        {"\xc0\x80", {"\xc0", "\x80"}, {0xfffd, 0xfffd}},        // overlong
        {"\xed\xa0\x80", {"\xed", "\xa0", "\x80"}, {0xfffd, 0xfffd, 0xfffd}},  // surrogate
        {"\xe2\x82", {"\xe2", "\x82"}, {0xfffd, 0xfffd}},        // truncated
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The count is taken from the expected list, so counting and splitting must agree on where
        // characters begin.
        EXPECT_EQ(char_count(c.text), c.chars.size());
        EXPECT_EQ(get_unicode_as_character_list(c.text), c.chars);
        EXPECT_EQ(get_unicode_as_code_point_list(c.text), c.code_points);
    }
}

TEST(UTF8, ConvertsJoinedTexts) {
    // The parts are joined with nothing between them.
    EXPECT_EQ(get_unicode_string_from_bytes_string({"caf\xc3\xa9", "!"}), U"caf\u00e9!");
    EXPECT_EQ(get_bytes_string_from_unicode_string({U"caf\u00e9", U"\u20ac"}), "caf\xc3\xa9\xe2\x82\xac");
    // No UTF-8 form: U+FFFD.
    EXPECT_EQ(get_bytes_string_from_unicode_string({std::u32string(1, char32_t{0xd800}), U"\U0010ffff"}),
              "\xef\xbf\xbd\xf4\x8f\xbf\xbf");
    EXPECT_EQ(get_bytes_string_from_unicode_string({std::u32string(1, char32_t{0x110000})}), "\xef\xbf\xbd");
}

TEST(UTF8, FindsTheFirstInvalidByte) {
    EXPECT_EQ(first_invalid("plain \xc3\xa9"), std::string_view::npos);
    // Offsets are in bytes from 0. The sequence after "ab" would exceed U+10FFFF, so its first
    // byte is reported.
    EXPECT_EQ(first_invalid("ab\xf4\x90\x80\x80"), 2u);
    // The first four bytes are U+10FFFF itself, the highest valid code point.
    EXPECT_EQ(first_invalid("\xf4\x8f\xbf\xbf\xff"), 4u);
}

}  // namespace

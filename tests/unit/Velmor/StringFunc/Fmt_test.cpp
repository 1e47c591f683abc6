/*
 * Checks text laid out in fixed columns and wrapped to a width, both measured in UTF-8 characters
 * and not in bytes. Wrapping breaks between words, and the blank at a break gives way to the line
 * break.
 */
#include "Velmor/StringFunc/Fmt.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "Velmor/UTF8.hpp"

namespace {

using namespace Velmor::StringFunc::Fmt;

TEST(FixedLength, CutsAndPadsByCharacter) {
    struct Case {
        std::string text;
        std::optional<std::size_t> length;
        int alignment;
        std::string expected;
    } cases[] = {
        {"123456", 6, ALIGN_RIGHT, "123456"},
        {"1234", 6, ALIGN_RIGHT, "  1234"},
        {"1234", 6, ALIGN_LEFT, "1234  "},
        {"1234567", 6, ALIGN_RIGHT, "123456"},
        {"h\xc3\xa9llo w\xc3\xb6rld", 5, ALIGN_LEFT, "h\xc3\xa9llo"},
        {"\xc3\xa9t\xc3\xa9", 5, ALIGN_LEFT, "\xc3\xa9t\xc3\xa9  "},
        {"\xc3\xa9t\xc3\xa9", 5, ALIGN_RIGHT, "  \xc3\xa9t\xc3\xa9"},
        {"\xe2\x82\xac" "abc", 1, ALIGN_LEFT, "\xe2\x82\xac"},
        {"abc", 1, ALIGN_LEFT, "a"},
        {"keep me", std::nullopt, ALIGN_LEFT, "keep me"},
        {"keep me", 0, ALIGN_RIGHT, "keep me"},
    };
    // No length and a length of 0 both leave the text alone. Text that is too long loses its end
    // even when aligned right.
    for (const auto& c : cases)
        EXPECT_EQ(fixed_length(c.text, c.length, c.alignment), c.expected) << c.text << " / " << c.length.value_or(0);
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Blanks are left out because the width does not count the ones joining words.
std::size_t chars_without_blanks(const std::string& line) {
    std::string words;
    for (const char c : line)
        if (c != ' ') words += c;
    return Velmor::UTF8::char_count(words);
}

TEST(BareWrap, LinesStayWithinTheWidthWithoutTheirJoiners) {
    const std::string text = "alpha beta gamma delta epsilon zeta eta theta iota kappa";
    const std::string out = bare_wrap(text, 20);
    EXPECT_FALSE(out.ends_with("\n"));
    const auto lines = lines_of(out);
    ASSERT_GT(lines.size(), 1u);
    std::string rejoined;
    for (const auto& l : lines) {
        EXPECT_LE(chars_without_blanks(l), 20u) << l;
        // Joining the lines with one blank must give back the input, which shows that no word was
        // lost and no blank was left at a break.
        rejoined += (rejoined.empty() ? "" : " ") + l;
    }
    EXPECT_EQ(rejoined, text);
}

TEST(BareWrap, CountsMultiByteTextAsCharacters) {
    // Five three-byte characters a word: 15 bytes, 5 characters.
    const std::string word = "\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac";
    // Two words make 10 characters without the blank between them, so they just fit; counted in
    // bytes, one word of 15 would already be too long.
    EXPECT_EQ(bare_wrap(word + " " + word + " " + word, 10), word + " " + word + "\n" + word);
}

TEST(BareWrap, LongWordsStandAloneAndParagraphsKeepOneEmptyLine) {
    // A word longer than the width is never cut.
    EXPECT_EQ(bare_wrap("a supercalifragilistic b", 5), "a\nsupercalifragilistic\nb");
    EXPECT_EQ(bare_wrap("one two\n\nthree four", 40), "one two\n\nthree four");
    EXPECT_EQ(bare_wrap("one\n \n\n\nthree", 40), "one\n\nthree");
    // At width 0 each word gets its own line.
    EXPECT_EQ(bare_wrap("x y", 0), "x\ny");
    EXPECT_EQ(bare_wrap("", 10), "");
    EXPECT_EQ(bare_wrap("   ", 10), "");
}

TEST(Wrap, EndsWithOneLineSeparator) {
    EXPECT_EQ(wrap("one two three", 7), "one two\nthree\n");
    // The separator is added even when there is no text.
    EXPECT_EQ(wrap("", 7), "\n");
}

}  // namespace

#include "Velmor/Regex.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "Velmor/detail/Runtime.hpp"

namespace Velmor {
namespace {

TEST(Regex, GroupsNamesAndFlags) {
    auto m = Regex("^(?<name>\\w+)-(\\d+)?$").match("exim-");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->str(1), "exim");
    EXPECT_FALSE(m->group(2).has_value());
    EXPECT_EQ(m->named("name").value_or(""), "exim");
    EXPECT_TRUE(Regex("^EXIM$", Regex::CASELESS).matches("exim"));
    EXPECT_TRUE(Regex("^b$", Regex::MULTILINE).matches("a\nb\nc"));
    EXPECT_TRUE(Regex("a.b", Regex::DOTALL).matches("a\nb"));
}

TEST(Regex, BytesAreNotUtf8) {
    // A command line is bytes: an invalid UTF-8 sequence must still match.
    std::string subject = "perl \xff\xfe daemon";
    EXPECT_TRUE(Regex("\\xff\\xfe").matches(subject));
    EXPECT_TRUE(Regex("^perl .. daemon$").matches(subject));
}

TEST(Regex, ReplaceSplitAndQuote) {
    std::string s = "a1b22c";
    EXPECT_EQ(Regex("\\d+").replace_all(s, "-"), 2u);
    EXPECT_EQ(s, "a-b-c");
    EXPECT_EQ(Regex(",").split("x,y,,"), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(quotemeta("a.b*c"), "a\\.b\\*c");
    EXPECT_TRUE(Regex(fmt::format("^{}$", quotemeta("a.b*c"))).matches("a.b*c"));
    EXPECT_FALSE(Regex(fmt::format("^{}$", quotemeta("a.b*c"))).matches("axbbc"));
}

TEST(Regex, LongSubjectsAndBadPatterns) {
    std::string long_line(4 << 20, 'a');
    EXPECT_TRUE(Regex("^a+$").matches(long_line));
    // A backtracking-heavy pattern on a huge subject fails loudly, never
    // by overflowing the stack.
    EXPECT_THROW(Regex("^(a|b)*$").matches(long_line), PlainError);
    EXPECT_THROW(Regex("(unclosed"), PlainError);
}

TEST(Regex, InterpretedAndCompiledMatchAlike) {
    // A pattern is interpreted at first and compiled once it is used often:
    // every use gives the same answer, and the match limit holds in both.
    const Regex r("(?<key>[a-z]+)=(?<value>\\d*)");
    for (int i = 0; i < 200; ++i) {
        const auto m = r.match("  name=42;");
        ASSERT_TRUE(m) << i;
        EXPECT_EQ(m->start, 2u);
        EXPECT_EQ(m->named("key"), "name");
        EXPECT_EQ(m->named("value"), "42");
        EXPECT_FALSE(r.matches("=1"));
    }
    EXPECT_EQ(r.match(std::string(10000, ' ') + "k=7")->start, 10000u);
    // A short subject first (interpreted), then a long one (compiled).
    const Regex runaway("^(a+)+$");
    EXPECT_THROW(runaway.matches(std::string(40, 'a') + "b"), PlainError);
    EXPECT_THROW(runaway.matches(std::string(5000, 'a') + "b"), PlainError);
    EXPECT_THROW(runaway.matches(std::string(40, 'a') + "b"), PlainError);
}

}  // namespace
}  // namespace Velmor

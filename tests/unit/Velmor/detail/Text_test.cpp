// Splitting text into lines.
#include "Velmor/detail/Text.hpp"

#include <gtest/gtest.h>

namespace Velmor::detail {
namespace {

using Lines = std::vector<std::string>;

TEST(Text, SplitLines) {
    const struct {
        std::string text;
        Lines dropped, kept;
    } cases[] = {
        {"", {}, {}},
        {"\n\n", {}, {"", ""}},
        {"a", {"a"}, {"a"}},
        {"a\n", {"a"}, {"a"}},
        {"a\n\nb", {"a", "", "b"}, {"a", "", "b"}},
        {"a\n\n", {"a"}, {"a", ""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(split_lines(c.text), c.dropped) << c.text;
        EXPECT_EQ(split_lines(c.text, TrailingEmptyLines::Keep), c.kept) << c.text;
    }
}

// Every item has its separator, the empty ones too: a command line whose
// first word is empty still reads " b".
TEST(Text, JoinKeepsEverySeparator) {
    const struct {
        Lines items;
        std::string joined;
    } cases[] = {{{}, ""}, {{"a"}, "a"}, {{"", "b"}, " b"}, {{"a", "", "c"}, "a  c"}, {{"", ""}, " "}};
    for (const auto& c : cases) EXPECT_EQ(join(c.items, " "), c.joined) << c.joined;
    EXPECT_EQ(join_mapped(std::vector<int>{1, 22, 3}, ", ", [](int n) { return std::to_string(n); }), "1, 22, 3");
}

}  // namespace
}  // namespace Velmor::detail

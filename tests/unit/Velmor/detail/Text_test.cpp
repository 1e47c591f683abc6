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

}  // namespace
}  // namespace Velmor::detail

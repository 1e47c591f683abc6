/*
 * Checks a handle that collects printed text and calls a function once for each complete line,
 * newline included. An unfinished last line is held until close() or the destructor passes it on.
 */
#include "Velmor/IOCallbackWriteLine.hpp"

#include <gtest/gtest.h>

#include "Velmor/detail/Runtime.hpp"

namespace Velmor {
namespace {

TEST(IOCallbackWriteLine, CutsLinesAndPassesThePartialLastOneOnClose) {
    std::vector<std::string> lines;
    {
        IOCallbackWriteLine h([&](std::string_view l) { lines.emplace_back(l); });
        h.print("abc");
        // "def\n" completes the "abc" held from before, "ghi\n" is complete by itself, and "jk"
        // waits until the printf adds "7-tail".
        h.print({"def\nghi\n", "jk"});
        EXPECT_EQ(lines, (std::vector<std::string>{"abcdef\n", "ghi\n"}));
        h.printf("%d-%s", 7, "tail");
        // No descriptor lies behind this handle.
        EXPECT_EQ(h.fileno(), -1);
        h.close();
        EXPECT_EQ(lines.back(), "jk7-tail");
        h.print("after close");
    }
    // The destructor passes what a write after close left.
    EXPECT_EQ(lines.back(), "after close");
    EXPECT_EQ(lines.size(), 4u);
}

TEST(IOCallbackWriteLine, AFailingCallbackNeverSeesALineTwice) {
    std::vector<std::string> lines;
    IOCallbackWriteLine h([&](std::string_view l) {
        lines.emplace_back(l);
        if (l == "b\n") throw PlainError("callback failed");
    });
    // The throw comes in the middle of the text. "b\n" already counts as passed on, while "c\n"
    // must not be lost and still comes before "d\n".
    EXPECT_THROW(h.print("a\nb\nc\n"), PlainError);
    h.print("d\n");
    h.close();
    EXPECT_EQ(lines, (std::vector<std::string>{"a\n", "b\n", "c\n", "d\n"}));
}

}  // namespace
}  // namespace Velmor

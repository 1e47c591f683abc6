// Colour names to terminal escape sequences.
#include "Velmor/Term/ANSIColor.hpp"

#include <gtest/gtest.h>

namespace {

TEST(ANSIColor, RendersNamesAndRefusesUnknownOnes) {
    using Velmor::Term::ANSIColor::color;
    EXPECT_EQ(color("bold"), "\x1b[1m");
    EXPECT_EQ(color("on_bright_white, grey23"), "\x1b[107;38;5;255m");
    // The digits are coordinates in a cube of side 6: 16 + 36*1 + 6*2 + 3 = 67. The 6 in rgb600 is
    // out of range.
    EXPECT_EQ(color("rgb123"), "\x1b[38;5;67m");
    EXPECT_EQ(color(""), "");
    for (const char* bad : {"ansi256", "rgb600", "grey24", "purple", "on_"}) EXPECT_ANY_THROW(color(bad)) << bad;
}

}  // namespace

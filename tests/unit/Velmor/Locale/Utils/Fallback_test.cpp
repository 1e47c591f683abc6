// Bracket notation filled in without the locale component.
#include "Velmor/Locale/Utils/Fallback.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "Velmor/Value.hpp"

namespace {

using Velmor::Value;

TEST(Fallback, InterpolatesBracketNotation) {
    using Velmor::Locale::Utils::Fallback::interpolate_variables;
    // Placeholders count from one, so with two arguments [_3] turns into nothing.
    const std::vector<Value> args{Value("a"), Value(2)};
    struct Case {
        const char* format;
        const char* expected;
    } cases[] = {
        {"[_1]-[_2]", "a-2"},     {"[_2][_1][_2]", "2a2"}, {"[_3] missing", " missing"},
        {"~[_1~] ~~ ~,", "[_1] ~ ,"}, {"[quant] [_x] [_", "[quant] [_x] [_"}, {"\xff\xfe [_1]", "\xff\xfe a"},
    };
    // A tilde makes the next character literal: ~[_1~] gives [_1]. Brackets without a number and
    // bytes that are not UTF-8 pass through.
    for (const auto& c : cases) EXPECT_EQ(interpolate_variables(c.format, args), c.expected) << c.format;
}

}  // namespace

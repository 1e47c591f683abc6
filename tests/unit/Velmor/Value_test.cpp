#include "Velmor/Value.hpp"

#include <gtest/gtest.h>

namespace Velmor {
namespace {

TEST(Value, PerlTruthTable) {
    struct Case {
        Value v;
        bool truth;
    } cases[] = {
        {Value(), false},         {Value(""), false},        {Value("0"), false},
        {Value(0), false},        {Value(0.0), false},       {Value("00"), true},
        {Value("0.0"), true},     {Value(" "), true},        {Value(1), true},
        {Value(Array{}), true},   {Value(Object{}), true},   {Value(false), false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_true(c.v), c.truth) << c.v.to_string();
}

TEST(Value, PerlConversions) {
    EXPECT_EQ(Value("42abc").to_int(), 42);
    EXPECT_EQ(Value("abc").to_int(), 0);
    EXPECT_EQ(Value().to_string(), "");
    EXPECT_EQ(Value(true).to_string(), "1");
    EXPECT_EQ(Value(-7).to_string(), "-7");
    EXPECT_DOUBLE_EQ(Value("2.5").to_number(), 2.5);
}

TEST(Value, ObjectAccessCreatesAndFinds) {
    Value v;
    v["a"]["b"] = 3;
    ASSERT_TRUE(v.is_object());
    ASSERT_NE(v.find("a"), nullptr);
    EXPECT_EQ(v.find("a")->find("b")->as_int(), 3);
    EXPECT_EQ(v.find("missing"), nullptr);
    EXPECT_EQ(Value(5).find("x"), nullptr);
    EXPECT_THROW(Value(Array{}).at(0), std::out_of_range);
    EXPECT_EQ(Value::object({{"x", 1}}), Value::object({{"x", 1}}));
    EXPECT_FALSE(Value::object({{"x", 1}}) == Value::object({{"x", 2}}));
}

}  // namespace
}  // namespace Velmor

#include "Velmor/Value.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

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

TEST(Value, ObjectKeepsKeysSortedByByteWithMapRules) {
    // Bytes above 0x7f sort after ASCII, as unsigned bytes.
    Object o{{"b", 1}, {"\xc3\xa9", 2}, {"a", 3}, {"b", 4}, {"", 5}};
    auto keys = [](const Object& x) {
        std::string out;
        for (const auto& [k, v] : x) out += k + "=" + v.to_string() + ";";
        return out;
    };
    EXPECT_EQ(keys(o), "=5;a=3;b=1;\xc3\xa9=2;");  // as a map's: the first of equal keys
    EXPECT_FALSE(o.emplace("a", 9).second);
    EXPECT_FALSE(o.insert_or_assign("a", 9).second);
    EXPECT_EQ(o.at("a"), Value(9));
    // A hint at the end that is wrong (both keys sort before the last one)
    // still puts the member in its place.
    EXPECT_EQ(o.emplace_hint(o.end(), "zz", 6)->first, "zz");
    EXPECT_EQ(o.emplace_hint(o.end(), "aa", 7)->first, "aa");
    EXPECT_EQ(o.erase("b"), 1u);
    EXPECT_EQ(o.erase("b"), 0u);
    const auto after = o.erase(o.find(""));
    EXPECT_EQ(after, o.begin());
    EXPECT_EQ(keys(o), "a=9;aa=7;zz=6;\xc3\xa9=2;");
    EXPECT_THROW(o.at("missing"), std::out_of_range);

    // Members gathered in any order: sorted once, the last of equal keys wins.
    std::vector<Object::value_type> many;
    for (int i = 0; i < 100; ++i) many.emplace_back("k" + std::to_string(i % 40), Value(i));
    const Object s = Object::sorted(std::move(many));
    ASSERT_EQ(s.size(), 40u);
    EXPECT_EQ(s.at("k0"), Value(80));
    EXPECT_EQ(s.at("k39"), Value(79));
    EXPECT_TRUE(std::is_sorted(s.begin(), s.end(), [](const auto& a, const auto& b) { return a.first < b.first; }));
}

}  // namespace
}  // namespace Velmor

/*
 * Pins down the JSON codec in both directions with three shared instances: strict, relaxed and
 * pretty. Most tests decode a text and then compare the value, or the text it encodes to, so the
 * parser and the writer check each other. Strings are treated as plain bytes throughout, which is
 * why invalid UTF-8 has to survive. The remaining tests cover refusals, error offsets, large
 * documents, layout and the nesting limit.
 */
#include "Velmor/JSON/Codec.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Velmor/detail/Runtime.hpp"

namespace {

using Velmor::Value;
using Velmor::JSON::Codec;
using Velmor::JSON::ParseError;

const Codec strict{};
const Codec relaxed{{.relaxed = true}};
const Codec pretty{{.canonical = true, .pretty = true}};

TEST(JSONCodec, InvalidUtf8BytesRoundTripUnchanged) {
    // The bytes e9, ff, fe and c3 are not valid UTF-8 where they stand, in values as well as in a
    // key, so any validation or re-encoding on the way would change the text.
    const std::string text = "[\"caf\xe9\",\"\xff\xfe\",{\"k\xe9y\":\"v\xc3\"}]";
    const Value v = strict.decode(text);
    EXPECT_EQ(v.at(0).as_string(), "caf\xe9");
    EXPECT_EQ(v.at(1).as_string(), "\xff\xfe");
    EXPECT_EQ(strict.encode(v), text);
    // Built from raw bytes, too.
    EXPECT_EQ(strict.encode(Value(std::string("\x80\x7f\x01\"\\/"))), "\"\x80\x7f\\u0001\\\"\\\\/\"");
}

TEST(JSONCodec, EscapesDecodeToBytes) {
    // The surrogate pair joins to one code point: 0x10000 + (0x3d << 10) + 0x200 = 0x1f600, which
    // is the four bytes f0 9f 98 80 in UTF-8.
    const Value v = strict.decode(R"(["\u00e9\u20ac","\ud83d\ude00","\u0000\"\\\/\b\f\n\r\t"])");
    EXPECT_EQ(v.at(0).as_string(), "\xc3\xa9\xe2\x82\xac");
    EXPECT_EQ(v.at(1).as_string(), "\xf0\x9f\x98\x80");
    // The length of 9 is given because the literal starts with a NUL, where a plain C string would
    // end.
    EXPECT_EQ(v.at(2).as_string(), std::string("\0\"\\/\b\f\n\r\t", 9));
    EXPECT_EQ(strict.encode(v.at(2)), R"("\u0000\"\\/\b\f\n\r\t")");
}

TEST(JSONCodec, NumbersKeepTheirKind) {
    struct Case {
        const char* text;
        Value::Kind kind;
        const char* dumped;
    };
    // Plain digits take the first kind that holds them: Int up to 2^63-1, UInt up to 2^64-1, then
    // Double. A fraction or an exponent makes a Double at once, so "-0" is the integer 0 while
    // "-0E4" keeps its sign as -0.0. A number too small for a double becomes 0.0, whereas "1E400"
    // is refused in the list of malformed texts.
    const Case cases[] = {
        {"0", Value::Kind::Int, "0"},
        {"-0", Value::Kind::Int, "0"},
        {"9223372036854775807", Value::Kind::Int, "9223372036854775807"},
        {"-9223372036854775808", Value::Kind::Int, "-9223372036854775808"},
        {"9223372036854775808", Value::Kind::UInt, "9223372036854775808"},
        {"18446744073709551615", Value::Kind::UInt, "18446744073709551615"},
        {"18446744073709551616", Value::Kind::Double, "18446744073709551616.0"},
        {"-9223372036854775809", Value::Kind::Double, "-9223372036854775808.0"},
        {"1.0", Value::Kind::Double, "1.0"},
        {"-0.0", Value::Kind::Double, "-0.0"},
        {"-0E4", Value::Kind::Double, "-0.0"},
        {"0.1", Value::Kind::Double, "0.1"},
        {"2.5e-5", Value::Kind::Double, "2.5e-05"},
        {"0.30000000000000004", Value::Kind::Double, "0.30000000000000004"},
        {"5e-324", Value::Kind::Double, "5e-324"},
        {"123456789.123456789", Value::Kind::Double, "123456789.12345679"},
        {"1e-400", Value::Kind::Double, "0.0"},
        {"1E2", Value::Kind::Double, "100.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Value v = strict.decode(c.text);
        EXPECT_EQ(v.kind(), c.kind);
        const std::string out = strict.encode(v);
        EXPECT_EQ(out, c.dumped);
        // This is why a whole Double is written with ".0": without it 100.0 would read back as the
        // Int 100.
        EXPECT_EQ(strict.decode(out), v) << "dump is not a fixed point";
    }
    // JSON has no spelling for infinity or NaN, so the encoder throws instead of writing a text
    // that could not be read back.
    EXPECT_THROW(strict.encode(Value(std::numeric_limits<double>::infinity())), Velmor::PlainError);
    EXPECT_THROW(strict.encode(Value(std::nan(""))), Velmor::PlainError);
}

TEST(JSONCodec, RelaxedFormsAndTheirStrictRefusal) {
    struct Case {
        const char* text;
        const char* value;  // compact dump of the relaxed parse
    };
    const Case cases[] = {
        {"[1,2,]", "[1,2]"},
        {"{\"a\":1,}", "{\"a\":1}"},
        {"# lead\n[1] # end", "[1]"},
        {"[1,# between\n2]", "[1,2]"},
        {"{\"a\" # before the colon\n:1}", "{\"a\":1}"},
        {"[1]\r# after CR", "[1]"},
        {"\"a\tb\"", "\"a\\tb\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The expected texts are ordinary JSON although the relaxed codec writes them: the raw
        // tab, for instance, comes out as \t. Relaxed mode widens only what is read.
        EXPECT_EQ(relaxed.encode(relaxed.decode(c.text)), c.value);
        EXPECT_THROW(strict.decode(c.text), ParseError);
    }
}

TEST(JSONCodec, MalformedTextsAreRefused) {
    const char* const bad[] = {
        "", " ", "[", "[1", "[1,,]", "[,]", "{,}", "{\"a\"}", "{\"a\":}", "{a:1}", "[1] [2]", "[1]x",
        "NaN", "Infinity", "'a'", "[01]", "[1.]", "[.5]", "[-]", "[1e]", "+1", "1E400", "-1e400",
        "// c\n1", "/* c */ 1", "\xef\xbb\xbf[1]", "\f[1]", "\v1", "\"a\nb\"", "\"\x01\"", "\"abc",
        "\"\\x\"", "\"\\u12\"", "\"\\u12G4\"", "\"\\ud800\"", "\"\\udc00\"", "\"\\ud800\\u0041\"", "tru",
        "nul", "[true false]", "{\"a\":1 \"b\":2}", "\"\\",
    };
    for (const char* text : bad) {
        EXPECT_THROW(relaxed.decode(text), ParseError) << text;
        EXPECT_THROW(strict.decode(text), ParseError) << text;
    }
}

TEST(JSONCodec, ErrorNamesTheOffsetNotTheText) {
    try {
        strict.decode("{\"password\":\"secret\" x}");
        FAIL();
    } catch (const ParseError& e) {
        // Offsets count bytes from 0: the brace is 0, the key 1 to 10, the colon 11, the value 12
        // to 19 and the space 20, so the stray x is at 21.
        EXPECT_EQ(e.offset(), 21u);
        EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos) << e.what();
    }
}

TEST(JSONCodec, ScalarsDuplicatesAndSortedKeys) {
    EXPECT_EQ(strict.decode("42"), Value(42));
    EXPECT_EQ(strict.decode(" \"s\" "), Value("s"));
    EXPECT_TRUE(strict.decode("null").is_null());
    EXPECT_EQ(strict.encode(strict.decode("true")), "true");
    // Of two members with the same key the later one wins.
    EXPECT_EQ(strict.encode(strict.decode("{\"a\":1,\"a\":2}")), "{\"a\":2}");
    // Keys come out sorted even without the canonical option, and as unsigned bytes: "B" (0x42)
    // precedes "a", and 0xff comes last, where a signed comparison would put it first.
    EXPECT_EQ(strict.encode(strict.decode("{\"b\":1,\"\xff\":0,\"B\":2,\"a\":[]}")),
              "{\"B\":2,\"a\":[],\"b\":1,\"\xff\":0}");
}

// The document's own container is read into room made for it from the
// text's size: members shorter than that room assumes, containers read
// in between, and one long value in a short document keep every member.
TEST(JSONCodec, LargeDocumentsOfShortAndLongMembers) {
    std::string many = "{";
    std::string arrays = "[";
    for (int i = 0; i < 3000; ++i) {
        const std::string n = std::to_string(i);
        if (i > 0) many += ",", arrays += ",";
        // Every hundredth member is a nested object, the others are bare numbers. So "2900" below
        // leads into a container and "2999" to a plain integer.
        many += "\"" + n + "\":" + (i % 100 == 0 ? "{\"x\":[" + n + ",{\"y\":\"" + n + "\"}]}" : n);
        arrays += i % 100 == 0 ? "[" + n + ",[]]" : "1";
    }
    many += "}";
    arrays += "]";
    const Value object = strict.decode(many);
    ASSERT_EQ(object.as_object().size(), 3000u);
    EXPECT_EQ(object.find("2999")->as_int(), 2999);
    EXPECT_EQ(object.find("2900")->find("x")->at(1).find("y")->as_string(), "2900");
    EXPECT_EQ(strict.decode(strict.encode(object)), object);
    const Value array = strict.decode(arrays);
    ASSERT_EQ(array.as_array().size(), 3000u);
    EXPECT_EQ(array.at(2900).at(0).as_int(), 2900);
    // One value of 1 MiB makes the text's size say little about its member count, which is two.
    const std::string long_value(1 << 20, 'v');
    const Value one = strict.decode("{\"k\":\"" + long_value + "\",\"l\":[]}");
    ASSERT_EQ(one.as_object().size(), 2u);
    EXPECT_EQ(one.find("k")->as_string(), long_value);
}

TEST(JSONCodec, PrettyLayout) {
    const Value v = strict.decode(R"({"c":"x","b":[],"a":[1,2,{}],"d":{"e":null}})");
    EXPECT_EQ(pretty.encode(v),
              "{\n"
              "   \"a\" : [\n"
              "      1,\n"
              "      2,\n"
              "      {}\n"
              "   ],\n"
              "   \"b\" : [],\n"
              "   \"c\" : \"x\",\n"
              "   \"d\" : {\n"
              "      \"e\" : null\n"
              "   }\n"
              "}\n");
    // A bare scalar gets the closing newline as well.
    EXPECT_EQ(pretty.encode(Value(5)), "5\n");
}

TEST(JSONCodec, DepthCapOnParseAndDump) {
    auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_EQ(strict.encode(strict.decode(nested(512))), nested(512));
    EXPECT_THROW(strict.decode(nested(513)), ParseError);
    // Far beyond the limit the answer must still be an exception, not an exhausted stack.
    EXPECT_THROW(strict.decode(nested(100000)), ParseError);
    Value deep = Velmor::Array{};
    // The empty array is already one level and 512 wraps are added, so the value is 513 deep;
    // at(0) below peels one off and gives the deepest value that may be written.
    for (int i = 1; i < 513; ++i) deep = Velmor::Array{deep};
    EXPECT_THROW(strict.encode(deep), Velmor::PlainError);
    EXPECT_EQ(strict.encode(deep.at(0)), nested(512));
}

}  // namespace

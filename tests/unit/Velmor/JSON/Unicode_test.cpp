#include "Velmor/JSON/Unicode.hpp"

#include <gtest/gtest.h>

#include "Velmor/detail/Runtime.hpp"

namespace {

using Velmor::JSON::Unicode::replace_unicode_escapes_with_utf8;

TEST(JSONUnicode, EscapesBecomeUtf8) {
    struct Case {
        std::string in, out;
    };
    // Backslashes pair up from the left: of three before "u00e9", two are an escaped backslash and
    // the third starts a real escape.
    const Case cases[] = {
        {R"("\u00e9")", "\"\xc3\xa9\""},
        {R"("\u20AC\u0041")", "\"\xe2\x82\xac" "A\""},
        {R"("\ud83d\ude00")", "\"\xf0\x9f\x98\x80\""},
        // Control characters, the quote and the backslash stay escapes.
        {R"("\u0022\u005c\u001f\u0000")", R"("\u0022\u005c\u001f\u0000")"},
        // An escaped backslash followed by "u00e9" is no escape.
        {R"("\\u00e9")", R"("\\u00e9")"},
        {R"("\\\u00e9")", "\"\\\\\xc3\xa9\""},
        {R"("\"\u00e9")", "\"\\\"\xc3\xa9\""},
        {R"("\u00g9\u00")", R"("\u00g9\u00")"},
    };
    for (const auto& c : cases) {
        std::string text = c.in;
        replace_unicode_escapes_with_utf8(text);
        EXPECT_EQ(text, c.out) << c.in;
    }
}

TEST(JSONUnicode, UnpairedSurrogatesAreRefusedAndTheTextKept) {
    // A high surrogate needs a low one directly after it; a pair split over two strings does not
    // count.
    for (const std::string bad : {R"("\udc00")", R"("\ud83d")", R"("\ud83d x")", R"("\ud83d\u0041")",
                                  R"("\ud83d\ud83d\ude00")", R"("\ud83d","\ude00")"}) {
        std::string text = bad;
        EXPECT_THROW(replace_unicode_escapes_with_utf8(text), Velmor::PlainError) << bad;
        EXPECT_EQ(text, bad);
    }
}

}  // namespace

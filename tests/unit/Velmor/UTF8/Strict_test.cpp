/*
 * Passes well-formed UTF-8 through untouched, returning a reference to the caller's own string,
 * and throws PlainError for anything malformed. The message gives the offset and a short excerpt,
 * and errno survives the failure.
 */
#include "Velmor/UTF8/Strict.hpp"

#include <cerrno>

#include <gtest/gtest.h>

#include "Velmor/detail/Runtime.hpp"

namespace {

using Velmor::PlainError;
using Velmor::UTF8::Strict::decode;

TEST(UTF8Strict, KeepsWellFormedText) {
    for (std::string text : {"", "plain ascii", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"}) {
        std::string copy = text;
        EXPECT_EQ(&decode(copy), &copy);
        EXPECT_EQ(copy, text);
    }
}

TEST(UTF8Strict, RefusesMalformedText) {
    // In order: a byte that never occurs in UTF-8, an overlong null, a surrogate, a code point
    // above U+10FFFF and a sequence cut short.
    for (std::string text : {"\xff", "\xc0\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80", "ok\xe2\x82"}) {
        SCOPED_TRACE(text);
        errno = 42;
        EXPECT_THROW(decode(text), PlainError);
        EXPECT_EQ(errno, 42);
    }
}

TEST(UTF8Strict, ErrorShowsOnlyTheStartOfTheText) {
    std::string text = std::string(1000, 's') + "\xff";
    try {
        decode(text);
        FAIL();
    } catch (const PlainError& e) {
        std::string what = e.what();
        EXPECT_NE(what.find("offset 1000 of 1001"), std::string::npos) << what;
        EXPECT_NE(what.find(std::string(64, 's')), std::string::npos);
        // The excerpt stops after 64 of the 1000 letters.
        EXPECT_EQ(what.find(std::string(65, 's')), std::string::npos);
    }
    try {
        std::string bad = "a\xff";
        decode(bad);
        FAIL();
    } catch (const PlainError& e) {
        EXPECT_NE(std::string(e.what()).find("\"a\\xff\""), std::string::npos) << e.what();
    }
}

}  // namespace

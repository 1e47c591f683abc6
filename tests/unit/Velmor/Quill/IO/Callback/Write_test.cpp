// The write rules of a callback handle.
#include "Velmor/Quill/IO/Callback/Write.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Velmor/detail/Runtime.hpp"

namespace Velmor {
namespace {

TEST(QuillCallbackWrite, SystemWriteLengthAndOffsetRules) {
    std::string got;
    Quill::IO::Callback::Write w([&](std::string_view t) { got += t; });
    // For {2, -3} the offset counts from the end, so writing starts at "c" and passes "cd". A
    // missing length with an offset writes nothing, and a length of 10 from offset 1 is cut to the
    // 4 characters left.
    struct Case {
        std::optional<long> length, offset;
        long result;
        const char* passed;
    } cases[] = {
        {2, -3, 2, "cd"}, {std::nullopt, 1, 0, ""}, {10, 1, 4, "bcde"}, {3, 5, 0, ""}, {9, -5, 5, "abcde"},
    };
    for (const auto& c : cases) {
        got.clear();
        EXPECT_EQ(w.write("abcde", c.length, c.offset), c.result);
        EXPECT_EQ(got, c.passed);
    }
    EXPECT_EQ(w.write("abcde"), 5);
    // Offset 5, the end of the text, is allowed above and writes nothing; 6 and -6 lie outside it
    // and throw, as does a negative length.
    EXPECT_THROW(w.write("abcde", 1L, 6L), PlainError);
    EXPECT_THROW(w.write("abcde", 1L, -6L), PlainError);
    EXPECT_THROW(w.write("abcde", -1L), PlainError);
}

}  // namespace
}  // namespace Velmor

/*
 * Puts each name through is_valid, which answers yes or no, and validate_or_die, which returns
 * true or throws an exception whose type and fields describe the problem. Both must agree on each
 * name. A name with several problems is reported for the first check it fails: 256 letters
 * followed by a slash count as too long.
 */
#include "Velmor/Validate/FilesystemNodeName.hpp"

#include <gtest/gtest.h>

#include "Velmor/Exception.hpp"

namespace Velmor::Validate {
namespace {

using namespace std::string_literals;

TEST(FilesystemNodeName, ChecksInOrder) {
    const std::string long255(255, 'a');
    const std::string long256(256, 'a');
    const struct {
        // A std::string keeps embedded nulls, provided the literal has the s suffix.
        std::string name;
        const char* type;  // nullptr: valid
        std::string forbidden;
    } cases[] = {
        {"", "Names::Empty", ""},
        {".", "Names::Reserved", ""},
        {"..", "Names::Reserved", ""},
        {"...", nullptr, ""},
        {".x", nullptr, ""},
        {"x..", nullptr, ""},
        {long255, nullptr, ""},
        {long256, "Names::TooLong", ""},
        {long256 + "/\0"s, "Names::TooLong", ""},
        {"a/b", "Names::ForbiddenCharacters", "/"},
        {"a\0/b"s, "Names::ForbiddenCharacters", "/"},
        {"a\0b"s, "Names::ForbiddenCharacters", "\0"s},
        {"exim", nullptr, ""},
        {"caf\xc3\xa9 with spaces", nullptr, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FilesystemNodeName::is_valid(c.name), c.type == nullptr) << c.name;
        if (!c.type) {
            EXPECT_TRUE(FilesystemNodeName::validate_or_die(c.name));
            continue;
        }
        try {
            FilesystemNodeName::validate_or_die(c.name);
            ADD_FAILURE() << c.name;
        } catch (const Exception& e) {
            EXPECT_EQ(e.type(), c.type) << c.name;
            if (e.type() != "Names::Empty") {
                EXPECT_EQ(e.get("name").as_string(), c.name);
            }
            // One character is listed even when two are forbidden: for a, null, slash, b it is the
            // slash, although the null comes first.
            if (!c.forbidden.empty()) {
                EXPECT_EQ(e.get("forbidden"), Value(Array{c.forbidden}));
            }
            if (e.type() == "Names::TooLong") {
                EXPECT_EQ(e.get("max").to_int(), 255);
            }
        }
    }
}

}  // namespace
}  // namespace Velmor::Validate

// Domain counts, on real files.
#include "Velmor/Config/LoadUserDomains/Count.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "Velmor/ConfigFiles.hpp"
#include "Velmor/Local.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "tests/unit/support/FilesFixture.hpp"

namespace Velmor::Config {
namespace {

using test::put_file;
namespace Count = LoadUserDomains::Count;

class CountsTest : public ::testing::Test {
  protected:
    test::ScratchDir dir;
    std::string userdomains = dir / "userdomains";
    std::string trueuserdomains = dir / "trueuserdomains";
    // Members are initialised in declaration order, so the path strings must stay above the two
    // overrides that take their values.
    Local<std::string> u{ConfigFiles::USERDOMAINS_FILE, userdomains};
    Local<std::string> t{ConfigFiles::TRUEUSERDOMAINS_FILE, trueuserdomains};
};

TEST_F(CountsTest, LinesCountedWithAndWithoutTheFinalLineEnd) {
    std::string big;
    for (int i = 0; i < 300000; ++i) big += "domain" + std::to_string(i) + ".example: user\n";
    struct Case {
        // No value means that the file is absent, which counts as 0 just like an empty one.
        std::optional<std::string> content;
        // The first count is one below the number of lines but not below 0; the second is the
        // plain number. Three lines give 2 and 3. An unterminated last line counts too, so "a\nb"
        // gives 1 and 2.
        std::int64_t userdomains, trueuserdomains;
    } cases[] = {
        {std::nullopt, 0, 0},    {"", 0, 0},      {"a\n", 0, 1},         {"a", 0, 1},
        {"a\nb\nc\n", 2, 3},     {"a\nb", 1, 2},  {"\n\n", 1, 2},        {big, 299999, 300000},
        {big + "tail", 300000, 300001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content ? c.content->substr(0, 20) : "(missing)");
        // Both files go before each case, or the missing-file case could find an earlier case's
        // content.
        std::filesystem::remove(userdomains);
        std::filesystem::remove(trueuserdomains);
        if (c.content) {
            put_file(userdomains, *c.content);
            put_file(trueuserdomains, *c.content);
        }
        EXPECT_EQ(Count::countuserdomains(), c.userdomains);
        EXPECT_EQ(Count::counttrueuserdomains(), c.trueuserdomains);
    }
    EXPECT_EQ(Count::_userdomains(), userdomains);
    EXPECT_EQ(Count::_trueuserdomains(), trueuserdomains);
    EXPECT_EQ(Count::_domainusers(), ConfigFiles::DOMAINUSERS_FILE);
}

TEST_F(CountsTest, AListThatExistsButCannotBeReadThrowsNamingIt) {
    // A directory passes an existence check, yet reading it as a file fails even for root, so the
    // test needs no permission tricks.
    std::filesystem::create_directory(userdomains);
    try {
        Count::countuserdomains();
        ADD_FAILURE() << "no error";
    } catch (const PlainError& e) {
        EXPECT_TRUE(test::contains(e.what(), userdomains)) << e.what();
    }
    // A path under a file cannot even be examined.
    put_file(dir / "plain", "x");
    // Looking below a regular file fails with ENOTDIR rather than ENOENT, so this must not be
    // taken for a missing list that counts as 0.
    Local<std::string> under(ConfigFiles::TRUEUSERDOMAINS_FILE, dir / "plain/list");
    test::expect_thrown([] { Count::counttrueuserdomains(); }, "Files::StatFailed");
}

}  // namespace
}  // namespace Velmor::Config

// Cutting and joining paths.
#include "Velmor/detail/Path.hpp"

#include <gtest/gtest.h>

#include <string>

namespace Velmor::detail {
namespace {

TEST(Path, SplitAndJoin) {
    // The cut is at the last slash, so "a/b/" has an empty name; without a slash the directory is
    // ".".
    const struct {
        std::string path, directory, name;
    } cases[] = {
        {"/etc/localtime", "/etc", "localtime"}, {"/x", "/", "x"}, {"x", ".", "x"},
        {"a/b/", "a/b", ""},                     {"", ".", ""},
    };
    for (const auto& c : cases) {
        const auto parts = split_path(c.path);
        EXPECT_EQ(parts.directory, c.directory) << c.path;
        EXPECT_EQ(parts.name, c.name) << c.path;
    }
    // A slash is added only where the directory doesn't end in one, so the root doesn't give
    // "//x".
    EXPECT_EQ(join_path("/", "x"), "/x");
    EXPECT_EQ(join_path("/a", "x"), "/a/x");
    EXPECT_EQ(join_path("/a/", "x"), "/a/x");
}

}  // namespace
}  // namespace Velmor::detail

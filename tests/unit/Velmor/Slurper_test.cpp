/*
 * Checks reading and writing whole files, splitting them into lines and listing directories, along
 * with the errors thrown on failure.
 */
#include "Velmor/Slurper.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/unit/support/FilesFixture.hpp"

namespace Velmor::Slurper {
namespace {

TEST(Slurper, ReadsLinesDirectoriesAndWrites) {
    test::ScratchDir dir;
    EXPECT_EQ(write(dir / "f", "a\n\nb\n\n\n", 0640), 1);
    EXPECT_EQ(test::mode_of(dir / "f"), 0640u);
    EXPECT_EQ(read(dir / "f"), "a\n\nb\n\n\n");
    // The empty line in the middle is kept, the ones at the end are dropped.
    EXPECT_EQ(read_lines(dir / "f"), (std::vector<std::string>{"a", "", "b"}));
    test::put_file(dir / "g", "");
    EXPECT_TRUE(read_lines(dir / "g").empty());
    auto names = read_dir(dir.path());
    // Directory entries come in no fixed order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"f", "g"}));
    auto e = test::expect_thrown([&] { read_dir(dir / "none"); }, "Files::DirOpenFailed");
    EXPECT_EQ(e.error(), ENOENT);
    // A regular file fails like a missing directory.
    test::expect_thrown([&] { read_dir(dir / "f"); }, "Files::DirOpenFailed");
    test::expect_thrown([&] { read(dir / "none"); }, "Files::OpenFailed");
}

}  // namespace
}  // namespace Velmor::Slurper

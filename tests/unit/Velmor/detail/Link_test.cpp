/*
 * Checks that read_link returns a symbolic link's target uncut or, on failure, nothing with the
 * cause in errno, and that program_path names the running executable.
 */
#include "Velmor/detail/Link.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "tests/unit/support/ScratchDir.hpp"

namespace Velmor::detail {
namespace {

// Targets around the reader's first buffer size and up to the longest a
// file system keeps come back whole.
TEST(Link, TargetsOfEveryLengthAreReadWhole) {
    Velmor::test::ScratchDir dir("velmor_link");
    for (const std::size_t length : {1, 255, 256, 257, 1000, 4095}) {
        const std::string target(length, 't');
        // The length is part of the name, because symlink fails on a name that exists.
        const std::string link = dir / ("l" + std::to_string(length));
        ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0) << length;
        EXPECT_EQ(read_link(link), target) << length;
    }
    // Nothing at the path, a file that is no link, and a path that runs through a plain file.
    const struct {
        std::string path;
        int error;
    } failures[] = {{dir / "missing", ENOENT}, {dir.file("plain", "x"), EINVAL}, {dir / "plain/below", ENOTDIR}};
    for (const auto& f : failures) {
        // Cleared so that an error left by an earlier call can't pass for this one's.
        errno = 0;
        EXPECT_EQ(read_link(f.path), std::nullopt) << f.path;
        EXPECT_EQ(errno, f.error) << f.path;
    }
}

TEST(Link, ProgramPathIsThisProgram) {
    EXPECT_EQ(program_path(), std::filesystem::read_symlink("/proc/self/exe").string());
}

}  // namespace
}  // namespace Velmor::detail

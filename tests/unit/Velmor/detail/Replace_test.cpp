// The temporary-name scheme and atomic replacement.
#include "Velmor/detail/Replace.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "Velmor/detail/Path.hpp"
#include "tests/unit/support/ScratchDir.hpp"

namespace Velmor::detail {
namespace {

TEST(Replace, TemporaryNamesAreDottedAndBeside) {
    EXPECT_EQ(temporary_name_beside("/run/x.pid", 12345678), "/run/.tmp.345678.x.pid");
    EXPECT_EQ(temporary_name_beside("x.pid", 42), ".tmp.000000.x.pid");
    EXPECT_EQ(temporary_name_beside("/x", 99000001), "/.tmp.000001.x");
}

TEST(Replace, ReplacesWholeOrNotAtAll) {
    Velmor::test::ScratchDir dir("velmor_replace");
    const std::string target = dir.file("target", "old");
    int calls = 0;
    // A name already taken is skipped; the new file replaces the old one.
    EXPECT_EQ(replace_atomically(target,
                                 [&](const std::string& temp) {
                                     if (++calls == 1) return EEXIST;
                                     EXPECT_EQ(split_path(temp).directory, dir.path());
                                     EXPECT_EQ(split_path(temp).name.rfind(".tmp.", 0), 0u);
                                     dir.file(split_path(temp).name, "new");
                                     return 0;
                                 }),
              0);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(Velmor::test::ScratchDir::slurp(target), "new");
    // A failing step leaves the target untouched and reports its error.
    EXPECT_EQ(replace_atomically(target, [](const std::string&) { return EACCES; }), EACCES);
    EXPECT_EQ(Velmor::test::ScratchDir::slurp(target), "new");
    // A rename that cannot happen (a directory at the target) removes the
    // temporary file.
    const std::string sub = dir / "sub";
    std::filesystem::create_directory(sub);
    std::filesystem::create_directory(sub + "/inner");
    EXPECT_NE(replace_atomically(sub,
                                 [&](const std::string& temp) {
                                     dir.file(split_path(temp).name, "x");
                                     return 0;
                                 }),
              0);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 2u);  // target and sub only
}

}  // namespace
}  // namespace Velmor::detail

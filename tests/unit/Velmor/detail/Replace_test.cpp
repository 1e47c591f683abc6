// The temporary-name scheme and atomic replacement.
#include "Velmor/detail/Replace.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>

#include "Velmor/detail/Path.hpp"
#include "tests/unit/support/ScratchDir.hpp"
#include "tests/unit/support/Seccomp.hpp"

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

// The chosen steps: a taken name every time ends in Step::Name with the
// last name tried; an install step that throws leaves no temporary file.
TEST(Replace, ChosenStepsReportWhatFailed) {
    Velmor::test::ScratchDir dir("velmor_replace_steps");
    const std::string target = dir.file("target", "old");
    int draws = 0;
    ReplaceSteps taken;
    taken.random = [&] { return ++draws, 12000007u; };
    const auto none = replace_atomically(target, [](const std::string&) { return EEXIST; }, taken);
    EXPECT_EQ(none.error, EEXIST);
    EXPECT_EQ(none.failed, Replacement::Step::Name);
    EXPECT_EQ(none.temp, dir / ".tmp.000007.target");
    EXPECT_EQ(draws, TEMPORARY_NAME_ATTEMPTS);

    ReplaceSteps throwing;
    throwing.install = [](const std::string&, const std::string&) -> int { throw std::runtime_error("refused"); };
    const auto make = [&](const std::string& temp) { return dir.file(split_path(temp).name, "new"), 0; };
    EXPECT_THROW((void)replace_atomically(target, make, throwing), std::runtime_error);
    ReplaceSteps failing;
    failing.install = [](const std::string&, const std::string&) { return EXDEV; };
    const auto failed = replace_atomically(target, make, failing);
    EXPECT_EQ(failed.error, EXDEV);
    EXPECT_EQ(failed.failed, Replacement::Step::Install);
    EXPECT_EQ(Velmor::test::ScratchDir::slurp(target), "old");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1u) << "no temporary file is left";
}

// A directory that cannot be synced is reported: the new target is in
// place, but a crash could still take it back.
TEST(Replace, AFailedSyncOfTheDirectoryIsReported) {
    Velmor::test::ScratchDir dir("velmor_replace_sync");
    const std::string link = dir / "link";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Velmor::test::fail_syscall_from_now_on(SYS_fsync, EIO);
        const int error = replace_atomically(link, [](const std::string& temp) {
            return ::symlink("target", temp.c_str()) == 0 ? 0 : errno;
        });
        ::_exit(error);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), EIO);
    EXPECT_EQ(std::filesystem::read_symlink(link), "target");
}

}  // namespace
}  // namespace Velmor::detail

// Program search in real scratch directories.
#include "Velmor/FindBin.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "Velmor/Local.hpp"
#include "Velmor/detail/Warn.hpp"
#include "tests/unit/support/FilesFixture.hpp"

namespace Velmor::FindBin {
namespace {

using test::put_file;
using test::run_in_child;

// Lays out one directory for each way a search can go, listed in all from the worst candidate to
// the best. missing is never created.
class FindBinTest : public ::testing::Test {
  protected:
    test::ScratchDir dir;
    std::vector<std::string> warnings;
    // Declared after warnings, so it is destroyed first and the old handler is back before the
    // vector it writes to is gone.
    Local<std::function<void(const std::string&)>> capture{detail::warn_handler,
                                                           [this](const std::string& w) { warnings.push_back(w); }};
    std::string missing = dir / "missing";
    std::string as_dir = dir / "as_dir";
    std::string not_exec = dir / "not_exec";
    std::string first = dir / "first";
    std::string second = dir / "second";
    std::vector<std::string> all = {missing, as_dir, not_exec, first, second};

    void SetUp() override {
        // Answers are kept outside the fixture, so they are dropped before and after each test.
        _reset_cache_for_tests();
        for (const auto& d : {as_dir, not_exec, first, second}) std::filesystem::create_directory(d);
        // A directory normally has execute bits, so a check of those bits alone would take this
        // one for a program.
        std::filesystem::create_directory(as_dir + "/prog");
        // Mode 0644 has no execute bit at all, so even root may not run it.
        put_file(not_exec + "/prog", "#!/bin/sh\n", 0644);
        put_file(first + "/prog", "#!/bin/sh\n", 0755);
        put_file(second + "/prog", "#!/bin/sh\n", 0755);
    }
    void TearDown() override { _reset_cache_for_tests(); }
};

TEST_F(FindBinTest, TheFirstExecutableFileWinsDirectoriesAndPlainFilesArePassedOverWithAWarning) {
    EXPECT_EQ(findbin("prog", {.path = all}), first + "/prog");
    // One warning for the directory and one for the plain file, in search order. The search ends
    // at first, so second adds nothing.
    ASSERT_EQ(warnings.size(), 2u) << "nothing for the missing directory";
    EXPECT_TRUE(test::contains(warnings[0], as_dir + "/prog"));
    EXPECT_TRUE(test::contains(warnings[1], not_exec + "/prog"));
    // Nothing executable at all.
    EXPECT_EQ(findbin("prog", {.path = {missing, as_dir, not_exec}}), std::nullopt);
}

TEST_F(FindBinTest, AnAnswerIsRememberedPerDirectoryListUnlessNoCacheIsAsked) {
    ASSERT_EQ(findbin("prog", {.path = all}), first + "/prog");
    ASSERT_EQ(::unlink((first + "/prog").c_str()), 0);
    EXPECT_EQ(findbin("prog", {.path = all}), first + "/prog") << "remembered, though removed since";
    // The fresh search no longer finds the file in first and goes on to second.
    EXPECT_EQ(findbin("prog", {.path = all, .nocache = true}), second + "/prog");
    EXPECT_EQ(findbin("prog", {.path = {second}}), second + "/prog") << "another list is another search";
    put_file(first + "/prog", "#!/bin/sh\n", 0755);
    // Had the uncached answer been stored for this list, second/prog would come back here.
    EXPECT_EQ(findbin("prog", {.path = all}), first + "/prog");
}

TEST_F(FindBinTest, NamesThatAreNoSingleFileNameFindNothing) {
    // Makes "../prog2" lead from first to a real program, as "first/prog" does from the scratch
    // directory. Finding nothing then means that the name was refused, not that the file was
    // missing.
    put_file(dir / "prog2", "#!/bin/sh\n", 0755);
    for (const char* name : {"", ".", "..", "../prog2", "first/prog", "/bin/sh"}) {
        EXPECT_EQ(findbin(name, {.path = {first, dir.path()}}), std::nullopt) << name;
    }
}

TEST_F(FindBinTest, TheDefaultListIsTheSystemDirectories) {
    EXPECT_EQ(get_path(), DEFAULT_SEARCH_PATHS);
    EXPECT_EQ(get_path({first}), std::vector<std::string>{first});
    const auto sh = findbin("sh");
    ASSERT_TRUE(sh);
    EXPECT_TRUE(sh->ends_with("/sh"));
    // The default list is read at each call, so a replacement made here takes effect at once.
    Local<std::vector<std::string>> only(DEFAULT_SEARCH_PATHS, {second});
    EXPECT_EQ(findbin("prog"), second + "/prog");
}

TEST_F(FindBinTest, ExecutableMeansExecutableForTheEffectiveUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to become nobody";
    ::chmod(dir.path().c_str(), 0755);
    // With mode 0744 the owner, root here, may run the file and others may only read it. The
    // answer therefore depends on who asks.
    put_file(first + "/owner_only", "#!/bin/sh\n", 0744);
    put_file(second + "/owner_only", "#!/bin/sh\n", 0755);
    EXPECT_EQ(findbin("owner_only", {.path = {first, second}}), first + "/owner_only");
    EXPECT_EQ(run_in_child([&] {
                  // The group has to change first: once the user is no longer root, changing it is
                  // not permitted.
                  if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) return 2;
                  // The fork copied the parent's remembered answer, first/owner_only, which would
                  // otherwise be returned without a new check.
                  _reset_cache_for_tests();
                  return findbin("owner_only", {.path = {first, second}}) == second + "/owner_only" ? 0 : 3;
              }),
              0);
}

}  // namespace
}  // namespace Velmor::FindBin

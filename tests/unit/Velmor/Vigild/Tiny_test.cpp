/*
 * Suspends services through files: service_suspend_dir holds one file per service, with the expiry
 * in epoch seconds as its text. suspend_service writes the file, load_service_suspensions gathers
 * the directory into a map, is_service_suspended compares an entry with the clock, and
 * resume_service ends the suspension. The fixture holds the clock at 5000, so expiries are exact
 * numbers. The tests on ownership change file owners and therefore need root.
 */
#include "Velmor/Vigild/Tiny.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "Velmor/Local.hpp"
#include "Velmor/detail/WallClock.hpp"
#include "Velmor/Vigild/Tiny/Suspended.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "tests/unit/support/ScratchDir.hpp"

namespace Velmor::Vigild::Tiny {
namespace {

using test::ScratchDir;

class SuspendTest : public ::testing::Test {
  protected:
    // A missing path gives 0, which a test below uses to show that no directory was created.
    mode_t mode_of(const std::string& path) {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
    ScratchDir dir_{"vigild"};
    // The directory is only named here; suspend_service has to create it.
    Local<std::string> suspend_dir_{service_suspend_dir, dir_ / "suspend"};
    Local<std::function<std::time_t()>> clock_{detail::wall_clock_override, [] { return std::time_t{5000}; }};
};

TEST_F(SuspendTest, TheExpiryIsTimePlusTheBoundedDelay) {
    struct Case {
        std::optional<long> delay;
        std::optional<long> now;
        std::string written;
    } cases[] = {
        {std::nullopt, std::nullopt, "5070"}, {600, 1000, "1600"}, {3600, 1000, "4600"},
        {7200, 1000, "4600"},                 {0, 0, "5070"},
    };
    // Without arguments the expiry is 5000 + 70 = 5070, and zeros count as not given. 1000 + 600 =
    // 1600, while a delay of 7200 is cut to 3600 and gives 4600.
    for (const auto& c : cases) {
        EXPECT_EQ(suspend_service("velmorsvc", c.delay, c.now), true);
        EXPECT_EQ(ScratchDir::slurp(dir_ / "suspend/velmorsvc"), c.written);
    }
    EXPECT_EQ(mode_of(dir_ / "suspend"), 0700u);
    EXPECT_EQ(mode_of(dir_ / "suspend/velmorsvc"), 0600u);
}

// The suspension file is written as root: never through a link, never into
// a directory that is not root's alone, never over a file with another
// owner or a second name.  Whatever the path led to stays as it was.
TEST_F(SuspendTest, ASuspensionIsNeverWrittenThroughLinksOrIntoOthersFiles) {
    namespace fs = std::filesystem;
    const std::string suspend = dir_ / "suspend";
    const std::string file = suspend + "/velmorsvc";
    const std::string victim = dir_ / "victim";
    auto make_suspend = [&](mode_t mode) {
        // The mode is set separately, because the umask would take bits away from 01777 at
        // creation.
        fs::create_directory(suspend);
        ::chmod(suspend.c_str(), mode);
    };
    // watched is the file that must still read "keep" afterwards. The result tells what was
    // refused: false for the file itself, no value for the directory around it.
    struct Case {
        const char* what;
        std::function<void()> plant;
        std::string watched;
        std::optional<bool> result;
    };
    const Case cases[] = {
        {"a link at the file",
         [&] {
             make_suspend(0700);
             fs::create_symlink(victim, file);
         },
         victim, false},
        {"a linked directory",
         [&] {
             make_suspend(0700);
             // The link leads to a directory with mode 0700, so the mode gives no reason to refuse
             // it; the link does.
             fs::rename(suspend, dir_ / "elsewhere");
             dir_.file("elsewhere/velmorsvc", "keep");
             fs::create_directory_symlink(dir_ / "elsewhere", suspend);
         },
         dir_ / "elsewhere/velmorsvc", std::nullopt},
        {"a second hard link",
         [&] {
             make_suspend(0700);
             // Both names share one inode, so writing to the service's file would change victim
             // too.
             fs::create_hard_link(victim, file);
         },
         victim, false},
        {"another user's file in a world-writable directory",
         [&] {
             // This differs from the last case only in the directory's mode, which is refused
             // before the file matters.
             make_suspend(01777);
             fs::copy_file(victim, file);
             if (::chown(file.c_str(), 65534, 65534) != 0) ADD_FAILURE() << "chown";
         },
         file, std::nullopt},
        {"another user's file in a private directory",
         [&] {
             make_suspend(0700);
             fs::copy_file(victim, file);
             if (::chown(file.c_str(), 65534, 65534) != 0) ADD_FAILURE() << "chown";
         },
         file, false},
    };
    for (const auto& c : cases) {
        // remove_all deletes a link itself and not its target, so elsewhere needs its own removal.
        fs::remove_all(suspend);
        fs::remove_all(dir_ / "elsewhere");
        dir_.file("victim", "keep");
        c.plant();
        EXPECT_EQ(suspend_service("velmorsvc", 600, 1000), c.result) << c.what;
        EXPECT_EQ(ScratchDir::slurp(c.watched), "keep") << c.what;
    }
}

TEST_F(SuspendTest, TheSuspensionEndsAtItsExpirySecond) {
    ASSERT_EQ(suspend_service("velmorsvc", 600, 4401), true);  // expires at 5001
    const auto all = load_service_suspensions();
    ASSERT_TRUE(all);
    EXPECT_EQ(is_service_suspended(all, "velmorsvc"), 1);
    // 4401 + 600 = 5001. At 5000 the service was still suspended; at 5001 it no longer is, so the
    // expiry second itself is outside the suspension.
    Local<std::function<std::time_t()>> at_expiry(detail::wall_clock_override, [] { return std::time_t{5001}; });
    EXPECT_EQ(is_service_suspended(all, "velmorsvc"), 0);
    // No map, or an empty one: nothing to test even with a file on disk.
    EXPECT_FALSE(is_service_suspended(std::nullopt, "velmorsvc"));
    EXPECT_FALSE(is_service_suspended(Suspensions{}, "velmorsvc"));
    // The expired file was still there to remove, which gives 1; the second call finds nothing and
    // gives 0.
    EXPECT_EQ(resume_service("velmorsvc"), 1);
    EXPECT_EQ(resume_service("velmorsvc"), 0);
}

TEST_F(SuspendTest, FilesBeingWrittenAreNeverReadAsSuspensions) {
    // The leading dot marks a file still being written. With nothing else in the directory the
    // result is no map at all, not an empty one.
    dir_.file("suspend/.tmp.123.velmorsvc", "9999");
    EXPECT_FALSE(load_service_suspensions());
    dir_.file("suspend/other", "6000");
    const auto all = load_service_suspensions();
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), 1u);
    EXPECT_EQ(all->at("other"), "6000");
}

TEST_F(SuspendTest, ABadNameIsRefusedBeforeAnythingIsCreated) {
    for (const char* name : {"a/b", "..", ".", ""}) {
        EXPECT_THROW(suspend_service(name, 600, 1000), PlainError) << name;
    }
    EXPECT_EQ(mode_of(dir_ / "suspend"), 0u);
    // The name is checked even though the map holds an entry for it.
    EXPECT_THROW(is_service_suspended(Suspensions{{"a/b", "1"}}, "a/b"), PlainError);
    // A directory that cannot be made: nothing, no exception.
    dir_.file("blocker", "");
    // blocker is a regular file, so not even root can create a directory below it.
    Local<std::string> blocked(service_suspend_dir, dir_ / "blocker/suspend");
    EXPECT_EQ(suspend_service("velmorsvc"), std::nullopt);
}

TEST_F(SuspendTest, TheWholeMonitorFlag) {
    Local<std::string> flag(Suspended::suspend_file, dir_ / "suspended");
    EXPECT_EQ(is_suspended(), 0);
    // The file's presence is the flag; it counts although it is empty.
    dir_.file("suspended", "");
    EXPECT_EQ(Suspended::is_suspended(), 1);
}

}  // namespace
}  // namespace Velmor::Vigild::Tiny

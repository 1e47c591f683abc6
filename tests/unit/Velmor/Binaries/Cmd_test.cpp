// The tool base: merged output, statuses, the environment, and the lock
// between processes (its directory's owner and mode, its descriptor).
#include "Velmor/Binaries/Cmd.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "Velmor/Local.hpp"
#include "Velmor/detail/Deadline.hpp"
#include "tests/unit/support/ScratchDir.hpp"
#include "tests/unit/support/ToolScript.hpp"

namespace {

using Velmor::Local;
using Velmor::Binaries::Cmd;
using Velmor::test::ScratchDir;
using Velmor::test::tool_script;

class LockedTool final : public Cmd {
  public:
    using Cmd::Cmd;
    std::vector<std::string> waited;
    std::optional<std::string> name = "pkgtests13.lock";
    std::optional<std::string> lock_to_hold() const override { return name; }
    std::vector<std::string> locks_to_wait_for() const override { return waited; }
    bool needs_lock(const std::vector<std::string>& args) const override { return !args.empty() && args[0] == "change"; }
};

TEST(Cmd, MergedOutputAndStatuses) {
    ScratchDir dir("cmd_out");
    Cmd tool({.bin = tool_script(dir, "tool", "echo one\necho\necho two >&2\necho three\nexit 3\n")});
    const auto r = tool.cmd({});
    EXPECT_EQ(r.output, "one\n\ntwo\nthree\n");
    EXPECT_EQ(r.status >> 8, 3);
    EXPECT_EQ(Velmor::Binaries::status_text(r.status), "exit 3") << "a failed run is described by its status";
    Cmd killed({.bin = tool_script(dir, "killed", "kill -9 $$\n")});
    const int status = killed.cmd({}).status;
    EXPECT_EQ(status >> 8, 0) << "the exit byte of a signal death is 0";
    EXPECT_NE(Velmor::Binaries::status_text(status).find("signal"), std::string::npos)
        << Velmor::Binaries::status_text(status);
    EXPECT_THROW(Cmd({.bin = dir / "missing"}).cmd({}), std::exception);
}

TEST(Cmd, LockTimeouts) {
    ::unsetenv("VELMOR_BASE_INSTALL");
    EXPECT_EQ(Cmd().lock_timeout(), 5400);
    EXPECT_EQ(Cmd({.lock_timeout = 0}).lock_timeout(), 5400) << "0 is unset, not no time at all";
    EXPECT_EQ(Cmd({.lock_timeout = 7}).lock_timeout(), 7);
    ::setenv("VELMOR_BASE_INSTALL", "1", 1);
    EXPECT_EQ(Cmd().lock_timeout(), 10800);
    ::unsetenv("VELMOR_BASE_INSTALL");
}

TEST(Cmd, LockHeldByAnotherProcess) {
    ScratchDir dir("cmd_lock");
    ::chmod(dir.path().c_str(), 0700);
    Local lockdir(Cmd::_DIR_PATH, dir / "locks");
    LockedTool tool({.bin = tool_script(dir, "tool", "ls /proc/self/fd\n"), .lock_timeout = 1});
    // Taken while nobody holds it; the descriptor is not the tool's.
    const auto fds = tool.cmd({"change"}).output;
    EXPECT_EQ(fds, "0\n1\n2\n3\n") << "only the standard streams and ls's own directory";
    {
        const auto held = tool.hold_lock(nullptr, {"change"});
        ASSERT_TRUE(held);
        struct stat st{};
        ASSERT_EQ(::stat(Cmd::_DIR_PATH.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        // Another process holds it now (flock belongs to the open file).
        LockedTool other({.bin = tool.bin(), .lock_timeout = 1});
        const double start = Velmor::detail::monotonic_seconds();
        EXPECT_THROW(other.cmd({"change"}), std::exception);
        EXPECT_GE(Velmor::detail::monotonic_seconds() - start, 0.9);
        // A run that needs no lock goes at once.
        EXPECT_EQ(other.cmd({"read"}).status, 0);
    }
    EXPECT_EQ(tool.cmd({"change"}).status, 0);
}

TEST(Cmd, LockDirectoryAndNameRefused) {
    ScratchDir dir("cmd_lockdir");
    LockedTool tool({.bin = "/bin/true", .lock_timeout = 1});
    {
        tool.name = "a/b";
        Local lockdir(Cmd::_DIR_PATH, dir / "never-made");
        EXPECT_THROW(tool.hold_lock(nullptr, {}), std::exception);
        EXPECT_FALSE(std::filesystem::exists(dir / "never-made"));
        tool.name = "pkgtests13.lock";
    }
    const std::string open_dir = dir / "open";
    std::filesystem::create_directory(open_dir);
    ::chmod(open_dir.c_str(), 0777);
    {
        Local lockdir(Cmd::_DIR_PATH, open_dir);
        EXPECT_THROW(tool.hold_lock(nullptr, {}), std::exception) << "a directory others may write";
    }
    const std::string link = dir / "link";
    std::filesystem::create_directory_symlink(dir.path(), link);
    {
        Local lockdir(Cmd::_DIR_PATH, link);
        EXPECT_THROW(tool.hold_lock(nullptr, {}), std::exception) << "a link";
    }
    const std::string good = dir / "good";
    std::filesystem::create_directory(good);
    ::chmod(good.c_str(), 0700);
    dir.file("good/pkgtests13.lock", "");
    ::chmod((good + "/pkgtests13.lock").c_str(), 0666);
    {
        Local lockdir(Cmd::_DIR_PATH, good);
        EXPECT_THROW(tool.hold_lock(nullptr, {}), std::exception) << "a lock file others may write";
        ::chmod((good + "/pkgtests13.lock").c_str(), 0600);
        EXPECT_TRUE(tool.hold_lock(nullptr, {}));
    }
}

TEST(Cmd, ForeignLockFilesAreWaitedFor) {
    ScratchDir dir("cmd_foreign");
    ::chmod(dir.path().c_str(), 0700);
    Local lockdir(Cmd::_DIR_PATH, dir / "locks");
    LockedTool tool({.bin = "/bin/true", .lock_timeout = 1});
    EXPECT_EQ(tool.wait_for_locks(), 1);
    const std::string foreign = dir.file("foreign.lock", "");
    tool.waited = {foreign};
    EXPECT_EQ(tool.wait_for_locks(), 1);
    {
        // Held open (here, by this process): busy until closed.
        const Velmor::detail::UniqueFd holder(::open(foreign.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(holder);
        EXPECT_THROW(tool.wait_for_locks(), std::exception);
    }
    EXPECT_EQ(tool.wait_for_locks(), 1);
}

}  // namespace

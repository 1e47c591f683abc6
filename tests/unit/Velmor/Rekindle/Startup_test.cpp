/*
 * Starts small shell scripts through logged_startup and checks its return value, the wait status
 * left in detail::child_status() and the text of the service's start-up log. The fixture moves the
 * log directory into a scratch directory; a test writes a script there, starts it and reads the
 * log back. With .wait = true the call comes back after the program has ended, so status and log
 * can be read at once. Without it the result is the PID of a program that may still be running,
 * and its output has to be polled for. Several tests spoil the log's place and expect the program
 * to run all the same.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "Velmor/Exception.hpp"
#include "Velmor/Local.hpp"
#include "Velmor/Rekindle.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/Services/Log.hpp"
#include "tests/unit/support/FilesFixture.hpp"
#include "tests/unit/support/ScratchDir.hpp"

namespace Velmor::Rekindle {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;

class StartupTest : public ::testing::Test {
  protected:
    // The mode is set by chmod after writing, so the umask has no say in it. Passing 0644 gives a
    // script that exists but cannot be executed.
    std::string script(const std::string& name, const std::string& body, mode_t mode = 0755) {
        const std::string path = dir_.file(name, "#!/bin/sh\n" + body + "\n");
        ::chmod(path.c_str(), mode);
        return path;
    }
    // Asks startup_log_path for the place instead of building it, so the mapping of service names
    // to log files is part of what is tested.
    std::string log_of(const std::string& service) { return ScratchDir::slurp(Services::Log::startup_log_path(service)); }

    // Waits until `path` holds a non-empty text (a detached program wrote it).
    static std::string wait_for_file(const std::string& path) {
        // 500 looks 10 ms apart: gives up after about 5 seconds.
        for (int i = 0; i < 500; ++i) {
            std::string text = ScratchDir::slurp(path);
            // The line end marks a finished text. A file caught half written, without it, is read
            // again.
            if (!text.empty() && text.back() == '\n') return text;
            ::usleep(10000);
        }
        // Empty on a timeout, so the caller's comparison fails rather than the test hanging.
        return {};
    }

    // Must stay before log_dir_, which is built from it. Destruction runs the other way round, so
    // the log setting is restored before the scratch directory goes.
    ScratchDir dir_{"startup"};
    Local<std::string> log_dir_{Services::Log::STARTUP_LOG_DIR, dir_ / "logs"};
};

TEST_F(StartupTest, WaitingStartKeepsTheOutputAndTheExitStatus) {
    const std::string prog = script("three", "echo out; echo err >&2; exit 3");
    ASSERT_TRUE(logged_startup("velmortest", true, {prog}, {.wait = true}));
    // A wait status keeps the exit code in its second byte: exit 3 gives 3 << 8 = 768, with the
    // low byte 0 because no signal ended the program.
    EXPECT_EQ(detail::child_status(), 3 << 8);
    EXPECT_EQ(log_of("velmortest"), "out\nerr\n");
    // The directory is made private on first need.
    struct stat st;
    ASSERT_EQ(::stat((dir_ / "logs").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    // A wipe start shows only its own output; a stop appends.
    const std::string ok = script("ok", "echo \"$@\"");
    // The second argument, true, asks for the wipe: "out" and "err" of the run above are gone from
    // the log afterwards. With false, as in the stop below, the text is added at the end.
    ASSERT_TRUE(logged_startup("velmortest", true, {ok, "start"}, {.wait = true}));
    EXPECT_EQ(detail::child_status(), 0);
    ASSERT_TRUE(logged_startup("velmortest", false, {ok, "stop"}, {.wait = true}));
    EXPECT_EQ(log_of("velmortest"), "start\nstop\n");
    EXPECT_EQ(append_to_startup_log("velmortest", "note\n"), 1);
    EXPECT_EQ(log_of("velmortest"), "start\nstop\nnote\n");
    EXPECT_EQ(fetch_startup_log("velmortest").value_or(""), "start\nstop\nnote\n");
}

TEST_F(StartupTest, AWaitingStartThatNeverEndsIsEndedAtItsLimitAndFails) {
    Local limit(WAITING_START_LIMIT, 0.5);
    // "begun" shows that output from before the limit is kept. The exec turns the shell itself
    // into the sleep, so no shell is left waiting for it.
    const std::string prog = script("hang", "echo begun; exec sleep 60");
    // True even though the program is cut off: the return value says that it was started, and the
    // failure shows only in the status.
    ASSERT_TRUE(logged_startup("velmortest", true, {prog, "start"}, {.wait = true}));
    EXPECT_NE(detail::child_status(), 0);
    EXPECT_EQ(log_of("velmortest"),
              "begun\n“" + prog + " start” did not end within 0.5 seconds: its session was ended.\n");
}

TEST_F(StartupTest, AProgramKilledByASignalIsNoSuccess) {
    const std::string prog = script("crash", "kill -KILL $$");
    ASSERT_TRUE(logged_startup("velmortest", true, {prog}, {.wait = true}));
    EXPECT_NE(detail::child_status(), 0);
    // The raw status of a kill is the bare signal number 9, and 9 >> 8 is 0, which a caller that
    // looks at the exit code alone would take for success. So the shell's form is expected: 128 +
    // 9 = 137.
    EXPECT_EQ(detail::child_status() >> 8, 128 + SIGKILL);
}

TEST_F(StartupTest, AMissingOrNonExecutableProgramIsStatus512InTheWaitingMode) {
    // No file, a file without the execute bit, and a directory. The directory usually has execute
    // bits too, so a look at the mode alone would let it pass.
    for (const std::string& prog : {dir_ / "missing", script("plain", "exit 0", 0644), dir_.path()}) {
        // Cleared in each round, so that the 512 checked below comes from this call and not from
        // the one before.
        detail::set_child_status(0);
        EXPECT_FALSE(logged_startup("velmortest", true, {prog}, {.wait = true})) << prog;
        EXPECT_EQ(detail::child_status(), 512) << prog;
    }
    EXPECT_EQ(log_of("velmortest"), "");
}

TEST_F(StartupTest, AnExecThatFailsInTheChildIsLoggedAndIsNoSuccess) {
    // The file exists and is executable, so a check made beforehand finds nothing wrong. Only the
    // exec fails, with ENOENT for the interpreter named in the first line.
    const std::string prog = dir_.file("badinterp", "#!/velmor/no/such/interpreter\n");
    ::chmod(prog.c_str(), 0755);
    ASSERT_TRUE(logged_startup("velmortest", true, {prog}, {.wait = true}));
    // ENOENT is 2 on Linux, so this is 512 again, as for a missing program. The two cases differ
    // in the return value, true here, and in the log entry.
    EXPECT_EQ(detail::child_status(), ENOENT << 8);
    EXPECT_NE(log_of("velmortest").find("The system failed to execute “" + prog + "”"), std::string::npos);
}

TEST_F(StartupTest, TheStartedProgramGetsNoDescriptorOfTheCommandAndASessionOfItsOwn) {
    // A descriptor the command leaked without close-on-exec must not reach
    // the program either.
    const int opened = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // A number this high does not collide with descriptors that the shell opens for itself.
    const int leaked = ::dup2(opened, 200);  // dup2 leaves it inheritable
    ::close(opened);
    ASSERT_EQ(leaked, 200);
    const std::string out = dir_ / "seen";
    // The script lists its own descriptors one to a line, then adds its session ID, field 6 of its
    // stat entry, and the target of its standard input. cut counts single spaces, and the program
    // name stands in front of that field, so the script's name must not contain a space.
    const std::string prog = script("fds", "for f in /proc/$$/fd/*; do echo \"${f##*/}\"; done > " + out +
                                               "; echo sid $(cut -d' ' -f6 /proc/$$/stat) >> " + out +
                                               "; echo in $(readlink /proc/$$/fd/0) >> " + out);
    ASSERT_TRUE(logged_startup("velmortest", true, {prog}, {.wait = true}));
    ::close(leaked);
    const std::string seen = ScratchDir::slurp(out);
    // The line ends on both sides make this match a whole line, so 200 is not found inside a
    // longer number.
    EXPECT_EQ(seen.find("\n" + std::to_string(leaked) + "\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("in /dev/null\n"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("sid " + std::to_string(::getsid(0)) + "\n"), std::string::npos) << seen;
}

TEST_F(StartupTest, NonWaitingStartReturnsTheRunningProgramsPid) {
    const std::string out = dir_ / "daemon.out";
    const std::string prog = script("daemon", "echo $$ $PPID > " + out + "; echo started");
    const auto pid = logged_startup("velmortest", true, {prog});
    ASSERT_TRUE(pid);
    const std::string seen = wait_for_file(out);
    // $$ is the script's own PID. The returned number must equal it, and not be that of a process
    // in between.
    EXPECT_EQ(seen.substr(0, seen.find(' ')), std::to_string(*pid));
    // What follows the space is $PPID with its line end. It must differ from the test's PID: the
    // program is not a child that the caller would have to reap.
    EXPECT_NE(seen.substr(seen.find(' ') + 1), std::to_string(::getpid()) + "\n");
}

TEST_F(StartupTest, NonWaitingStartOfANonExecutableFileThrowsExecFailed) {
    const std::string prog = script("plain", "exit 0", 0644);
    try {
        // The same kind of file gives false and status 512 in the waiting mode; here the error
        // comes as an exception that carries the errno and the path.
        logged_startup("velmortest", true, {prog});
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.type(), "System::ExecFailed");
        EXPECT_EQ(e.get("error").to_int(), EACCES);
        EXPECT_EQ(e.get("path").to_string(), prog);
    }
}

TEST_F(StartupTest, ALinkInPlaceOfTheLogIsNotFollowedAndTheStartGoesOn) {
    fs::create_directories(dir_ / "logs");
    const std::string victim = dir_.file("victim", "keep\n");
    // A wipe start that opened the log through this link would empty the victim file.
    fs::create_symlink(victim, Services::Log::startup_log_path("velmortest"));
    const std::string prog = script("ok", "echo written");
    ASSERT_TRUE(logged_startup("velmortest", true, {prog}, {.wait = true}));
    EXPECT_EQ(detail::child_status(), 0);
    EXPECT_EQ(ScratchDir::slurp(victim), "keep\n");
    // With no program to run, an append has nothing to go on with, so an unusable log is an error
    // here.
    EXPECT_THROW(append_to_startup_log("velmortest", "x"), Exception);
}

// Written as root, the log is used only in a private directory, and only
// when it is a plain file of our own with one link; otherwise the start
// still runs, its output discarded, and whatever the path led to is left
// as it was.
TEST_F(StartupTest, AStartupLogThatIsNotPrivatelyOursIsNotWrittenAndTheStartGoesOn) {
    const std::string logs = dir_ / "logs";
    const std::string log = logs + "/velmortest.log";
    const std::string victim = dir_ / "victim";
    struct Case {
        const char* what;
        // Called inside the loop once the leftovers of the previous case are removed, so the order
        // of the cases does not matter.
        std::function<void()> plant;
        std::string watched;  // a file that must keep "keep\n"
    };
    // The chmod is needed because the umask cuts the mode of a new directory: under 022, 01777
    // would lose its write bits for group and others.
    auto make_logs = [&](mode_t mode) {
        fs::create_directory(logs);
        ::chmod(logs.c_str(), mode);
    };
    const Case cases[] = {
        {"a link at the log",
         [&] {
             make_logs(0700);
             fs::create_symlink(victim, log);
         },
         victim},
        {"a linked directory",
         [&] {
             make_logs(0700);
             // The real directory moves away and a link takes its name. The log file in it is a
             // plain one with a single link, so the linked directory is all there is to object to.
             fs::rename(logs, dir_ / "elsewhere");
             dir_.file("elsewhere/velmortest.log", "keep\n");
             fs::create_directory_symlink(dir_ / "elsewhere", logs);
         },
         dir_ / "elsewhere/velmortest.log"},
        {"a second hard link",
         [&] {
             make_logs(0700);
             // Not a symbolic link, so refusing to follow links does not catch it. It shows in the
             // link count, which is 2.
             fs::create_hard_link(victim, log);
         },
         victim},
        {"another user's file in a world-writable directory",
         [&] {
             make_logs(01777);
             fs::copy_file(victim, log);
             // Giving a file away takes root, so without it this case reports a failure.
             if (::chown(log.c_str(), 65534, 65534) != 0) ADD_FAILURE() << "chown";
         },
         log},
        {"a group-writable directory",
         [&] {
             make_logs(0770);
             fs::copy_file(victim, log);
         },
         log},
    };
    // Under "set -e" a failed echo ends the script with an error, so status 0 proves that both
    // streams could still be written to.
    const std::string prog = script("ok", "set -e; echo written; echo more >&2");
    for (const auto& c : cases) {
        // On a link this removes just the link and not its target, hence the separate removal of
        // "elsewhere".
        fs::remove_all(logs);
        fs::remove_all(dir_ / "elsewhere");
        dir_.file("victim", "keep\n");
        c.plant();
        detail::set_child_status(-1);
        ASSERT_TRUE(logged_startup("velmortest", true, {prog}, {.wait = true})) << c.what;
        EXPECT_EQ(detail::child_status(), 0) << c.what;
        EXPECT_EQ(ScratchDir::slurp(c.watched), "keep\n") << c.what;
        EXPECT_THROW(append_to_startup_log("velmortest", "x"), Exception) << c.what;
    }
}

// A full file system under the log: the program still runs to its end (a
// script under "set -e" would die on its first echo into the log), and the
// start-up log shown for the run says why it is empty.
TEST_F(StartupTest, AStartupLogOnAFullFileSystemDoesNotStopTheStart) {
    const std::string logs = dir_ / "logs";
    ASSERT_EQ(::mkdir(logs.c_str(), 0700), 0);
    const std::string prog = script("ok", "set -e; echo one; echo two; exit 0");
    // In a child, so that the mounts do not touch the test process. The result tells where it
    // stopped: 77 no mounts possible, 2 not started, 3 bad exit status, 4 the log lacks its
    // explanation.
    const int rc = test::run_in_child([&] {
        if (::unshare(CLONE_NEWNS) != 0) return 77;
        // A new namespace can still pass mounts on to the old one. Making the whole tree private
        // keeps the tmpfs inside the child.
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 77;
        if (::mount("tmpfs", logs.c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0) return 77;
        {
            std::ofstream fill(logs + "/filler", std::ios::binary);
            const std::string block(4096, 'x');
            // Offers up to 256 KiB to a file system of 64 KiB. The stream fails when it is full,
            // which ends the loop.
            for (int i = 0; i < 64 && fill; ++i) fill << block;
        }
        if (!logged_startup("velmortest", true, {prog}, {.wait = true})) return 2;
        if (detail::child_status() != 0) return 3;
        // The log shown for this run says why it holds nothing of it.
        const std::string shown = fetch_startup_log("velmortest").value_or("");
        if (shown.find("cannot be written: No space left on device") == std::string::npos ||
            shown.find("the output of “" + prog + "” is discarded.") == std::string::npos)
            return 4;
        return 0;
    });
    if (rc == 77) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(rc, 0);
}

TEST_F(StartupTest, ALogDirectoryThatCannotBeMadeDoesNotStopTheStart) {
    dir_.file("file", "");
    // The parent of this path is a plain file, so making the directory fails even for root, whom
    // permission bits would not stop.
    Local<std::string> blocked(Services::Log::STARTUP_LOG_DIR, dir_ / "file/logs");
    const std::string prog = script("ok", "exit 0");
    ASSERT_TRUE(logged_startup("velmortest", true, {prog}, {.wait = true}));
    EXPECT_EQ(detail::child_status(), 0);
}

TEST_F(StartupTest, LegacyNamesShareTheLogOfTheirCurrentName) {
    const std::string prog = script("ok", "echo legacy");
    // Started as "eximstats" but read back as "exim": both names lead to one log.
    ASSERT_TRUE(logged_startup("eximstats", true, {prog}, {.wait = true}));
    EXPECT_EQ(log_of("exim"), "legacy\n");
}

}  // namespace
}  // namespace Velmor::Rekindle

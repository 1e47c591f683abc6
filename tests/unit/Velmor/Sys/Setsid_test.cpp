// Daemonising into a new session.
#include "Velmor/Sys/Setsid.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "Velmor/Local.hpp"
#include "Velmor/detail/Deadline.hpp"
#include "Velmor/detail/Io.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/detail/Signal.hpp"
#include "Velmor/detail/UniqueFd.hpp"
#include "tests/unit/support/LockProbe.hpp"
#include "tests/unit/support/ScratchDir.hpp"
#include "tests/unit/support/Seccomp.hpp"
#include "tests/unit/support/Sleepers.hpp"

namespace Velmor {
namespace {

TEST(FullDaemonize, CallerSeesHowTheDetachedProcessEnded) {
    struct Case {
        int how;  // exit code, or -signal
        int status;
    } cases[] = {{7, 7 << 8}, {0, 0}, {-SIGKILL, (128 + SIGKILL) << 8}};
    for (const auto& c : cases) {
        const pid_t session = ::getsid(0);
        if (Sys::Setsid::full_daemonize({.keep_parent = true}) == 0) {
            // The grandchild: a new session, and it leaves at once.
            if (::getsid(0) == session || ::getsid(0) == ::getpid()) ::_exit(99);
            if (c.how < 0) ::raise(-c.how);
            ::_exit(c.how);
        }
        EXPECT_EQ(detail::child_status(), c.status) << c.how;
    }
}

// A child whose new session fails reports and ends: only the caller comes
// back from full_daemonize, with the error number as the child's status.
TEST(FullDaemonize, AChildThatFailsEndsThereAndReports) {
    detail::Pipe said, err;
    ASSERT_TRUE(detail::make_pipe(said));
    ASSERT_TRUE(detail::make_pipe(err));
    const pid_t caller = ::fork();
    ASSERT_GE(caller, 0);
    if (caller == 0) {
        ::dup2(err.write.get(), 2);
        Velmor::test::fail_syscall_from_now_on(SYS_setsid, EPERM);
        std::string line;
        try {
            line = Sys::Setsid::full_daemonize({.keep_parent = true}) == 0
                       ? "detached"
                       : "caller " + std::to_string(detail::child_status());
        } catch (const std::exception& e) {
            line = std::string("threw ") + e.what();
        }
        line += '\n';
        (void)!::write(said.write.get(), line.data(), line.size());
        ::_exit(0);
    }
    said.write.reset();
    err.write.reset();
    std::string lines, report;
    ASSERT_TRUE(detail::read_to_end(said.read.get(), lines).ok());
    ASSERT_TRUE(detail::read_to_end(err.read.get(), report).ok());
    int status = 0;
    ASSERT_EQ(::waitpid(caller, &status, 0), caller);
    EXPECT_EQ(lines, "caller " + std::to_string(EPERM << 8) + "\n");
    EXPECT_EQ(report, "The system failed to start a new session for a detached process: Operation not permitted\n");
}


// Reads the PIDs a detached process reports, one a line, until `count`.
std::vector<pid_t> read_pids(int fd, std::size_t count) {
    std::string text;
    std::vector<pid_t> pids;
    char c;
    while (pids.size() < count && ::read(fd, &c, 1) == 1) {
        if (c != '\n') {
            text += c;
            continue;
        }
        pids.push_back(static_cast<pid_t>(std::stol(text)));
        text.clear();
    }
    return pids;
}

void report_pid(int fd) {
    const std::string line = std::to_string(::getpid()) + "\n";
    (void)!::write(fd, line.data(), line.size());
}

bool gone_soon(pid_t pid) {
    for (int i = 0; i < 300 && test::Sleepers::alive(pid); ++i) ::usleep(10000);
    return !test::Sleepers::alive(pid);
}

// Past the limit the whole session goes: the detached process, and a
// process of another group in it that ignores SIGTERM (SIGKILL after the
// grace); the caller learns that the limit ended it.
TEST(FullDaemonize, ALimitEndsTheWholeSessionAndSaysSo) {
    Local grace(Sys::Setsid::END_GRACE, 0.3);
    detail::Pipe pids;
    ASSERT_TRUE(detail::make_pipe(pids));
    bool ended = false;
    const double t0 = detail::monotonic_seconds();
    const pid_t helper = Sys::Setsid::full_daemonize(
        {.keep_parent = true, .keep_fds = {pids.write.get()}, .timeout = 0.5, .ended_by_limit = &ended});
    if (helper == 0) {
        detail::reset_signals_for_exec();
        if (::fork() == 0) {
            ::setpgid(0, 0);
            ::signal(SIGTERM, SIG_IGN);
            report_pid(pids.write.get());
            ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        report_pid(pids.write.get());
        ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const double took = detail::monotonic_seconds() - t0;
    pids.write.reset();
    const auto seen = read_pids(pids.read.get(), 2);
    EXPECT_TRUE(ended);
    EXPECT_EQ(detail::child_status(), (128 + SIGTERM) << 8);
    EXPECT_GE(took, 0.5);
    EXPECT_LT(took, 5.0);
    ASSERT_EQ(seen.size(), 2u);
    for (pid_t p : seen) EXPECT_TRUE(gone_soon(p)) << p;

    // Within the limit nothing is ended, and the caller is told so.
    if (Sys::Setsid::full_daemonize({.keep_parent = true, .timeout = 30, .ended_by_limit = &ended}) == 0) ::_exit(4);
    EXPECT_FALSE(ended);
    EXPECT_EQ(detail::child_status(), 4 << 8);
}

// A caller killed while the detached process runs leaves no lock behind:
// neither the helper that waits nor the detached process holds the
// caller's descriptors.  And the helper still ends the session at the
// limit: nothing outlives it.
TEST(FullDaemonize, ACallerKilledMidRunLeavesNoDescriptorHeld) {
    test::ScratchDir dir("setsid");
    const std::string lock = dir.file("run.lock", "");
    detail::Pipe pids;
    ASSERT_TRUE(detail::make_pipe(pids));
    std::fflush(nullptr);
    const pid_t caller = ::fork();
    ASSERT_GE(caller, 0);
    if (caller == 0) {
        const int fd = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
        if (Sys::Setsid::full_daemonize({.keep_parent = true, .keep_fds = {pids.write.get()}, .timeout = 1}) == 0) {
            report_pid(pids.write.get());
            ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
        }
        ::_exit(0);
    }
    pids.write.reset();
    const auto seen = read_pids(pids.read.get(), 1);
    ASSERT_EQ(seen.size(), 1u);
    const pid_t detached = seen[0];
    const pid_t helper = ::getsid(detached);
    EXPECT_TRUE(test::locked_elsewhere(lock));
    ::kill(caller, SIGKILL);
    ::waitpid(caller, nullptr, 0);
    EXPECT_FALSE(test::locked_elsewhere(lock));
    if (!gone_soon(detached)) {
        ADD_FAILURE() << "the detached process outlived the limit";
        ::kill(detached, SIGKILL);  // still this test's own: it lives
    }
    if (helper > 1 && helper != ::getsid(0)) {
        EXPECT_TRUE(gone_soon(helper));
    }
}

}  // namespace
}  // namespace Velmor

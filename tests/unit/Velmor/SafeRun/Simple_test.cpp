/*
 * Runs a small helper program through the saferun calls and checks the output returned, the wait
 * status left in detail::child_status() and the way refusals are told. A child that starts gives
 * its output even if it fails, so success has to be read from the status. A command that cannot be
 * started gives nullopt with errno set, while a refused form of call throws. The last test
 * interrupts a wait with SIGTERM and checks that no child is left behind.
 */
#include "Velmor/SafeRun/Simple.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "Velmor/AccessIds/ReducedPrivileges.hpp"
#include "Velmor/Alarm.hpp"
#include "Velmor/detail/Deadline.hpp"
#include "tests/unit/support/ScratchDir.hpp"
#include "Velmor/detail/Child.hpp"
#include "Velmor/Local.hpp"
#include "Velmor/detail/UniqueFd.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/SafeRun/Errors.hpp"
#include "tests/unit/support/RunHelper.hpp"

namespace Velmor::SafeRun {
namespace {

using test::run_helper;

// Runs f with the process's standard error sent to a pipe; returns what
// arrived there.
template <typename F>
std::string capture_stderr(F f) {
    detail::Pipe p;
    // Non-blocking, so the read loop below ends even if some process still holds a write end.
    EXPECT_TRUE(detail::make_pipe(p, O_NONBLOCK));
    // The saved descriptor is numbered 3 or higher, clear of the standard streams, and
    // close-on-exec keeps it out of the programs f starts.
    const int saved = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
    ::dup2(p.write.get(), 2);
    f();
    ::dup2(saved, 2);
    ::close(saved);
    // With descriptor 2 restored, this is our last write end; once it is closed, the loop reads to
    // end of file.
    p.write.reset();
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::read(p.read.get(), buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    return out;
}

TEST(SafeRunSimple, StreamModes) {
    const Simple::Command cmd{run_helper(), "print", "o1 ", "eprint", "e1 ", "print", "o2", "exit", "3"};
    std::optional<std::string> out;
    const std::string err = capture_stderr([&] { out = Simple::saferun(cmd); });
    EXPECT_EQ(out, "o1 o2");
    EXPECT_EQ(err, "e1 ");
    // A raw wait status: exit code 3 sits in the second byte, 3 * 256 = 768.
    EXPECT_EQ(detail::child_status(), 768);
    EXPECT_EQ(Simple::saferunallerrors(cmd), "o1 e1 o2");
    EXPECT_EQ(Simple::saferunnoerror(cmd), "o1 o2");
    EXPECT_EQ(Simple::saferunonlyerrors(cmd), "e1 ");
    // The empty line between a and b is kept, the empty ones at the end are dropped.
    EXPECT_EQ(Errors::saferunnoerror_lines({run_helper(), "print", "a\n\nb\n\n"}),
              (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(Errors::saferunnoerror({run_helper(), "print", "a\n"}), "a\n");
    EXPECT_TRUE(Errors::split_lines(std::nullopt).empty());
}

TEST(SafeRunSimple, RefusedAndUnstartedCommands) {
    // A program path that is no program for us: the error of the check.
    Velmor::test::ScratchDir dir("velmor_saferun");
    const std::string plain = dir.file("plain", "data\n");
    // Without any execute bit the file is refused with EACCES even for root.
    ASSERT_EQ(::chmod(plain.c_str(), 0644), 0);
    const struct {
        std::string program;
        int error;
    } refused[] = {{plain, EACCES}, {dir / "missing", ENOENT}};
    for (const auto& r : refused) {
        errno = 0;
        EXPECT_EQ(Simple::saferun({r.program, "arg"}), std::nullopt) << r.program;
        EXPECT_EQ(detail::child_status(), -1);
        EXPECT_EQ(errno, r.error) << r.program;
    }
    errno = 0;
    EXPECT_EQ(Simple::saferun({"saferun_no_such_program_xyz"}), std::nullopt);
    EXPECT_EQ(detail::child_status(), -1);
    EXPECT_EQ(errno, ENOENT);
    // One string with a space in it is not split into program and argument; it throws.
    EXPECT_THROW(Simple::saferun({"ls -l"}), PlainError);
    Local reduced(AccessIds::ReducedPrivileges::PRIVS_REDUCED, true);
    EXPECT_THROW(Simple::saferun({run_helper()}), PlainError);
}

TEST(SafeRunSimple, KilledChildIsNotSuccess) {
    EXPECT_EQ(Simple::saferun({run_helper(), "print", "x", "signal", "9"}), "x");
    // Death by signal puts its number in the low bits, so 9 is SIGKILL; an exit code of 9 would
    // read 2304.
    EXPECT_EQ(detail::child_status(), 9);
}

extern "C" void simple_test_term_self(int) { ::kill(::getpid(), SIGTERM); }

TEST(SafeRunSimple, TermEndsTheWaitAfterStoppingTheChild) {
    // Must come before the alarm: the default action of SIGTERM would end the test process.
    ASSERT_TRUE(detail::install_term_handler());
    const double start = detail::monotonic_seconds();
    try {
        Alarm soon(0.2, simple_test_term_self);
        Simple::saferun({run_helper(), "sleep", "30"});
        FAIL();
    } catch (const ExitRequest& e) {
        // 128 + 15, the shell's convention for an end by SIGTERM.
        EXPECT_EQ(e.status, 143);
    }
    // The flag outlives the exception, so it is cleared by hand for the tests that follow.
    detail::_term_received = 0;
    EXPECT_LT(detail::monotonic_seconds() - start, 10);
    int status = 0;
    // 0 would mean a child still running, a positive result one that had ended but was not yet
    // waited for.
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);  // nothing left to reap
}

}  // namespace
}  // namespace Velmor::SafeRun

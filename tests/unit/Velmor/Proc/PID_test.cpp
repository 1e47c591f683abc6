#include "Velmor/Proc/PID.hpp"

#include <gtest/gtest.h>

#include <sys/syscall.h>

#include <cerrno>

#include "Velmor/Exception.hpp"
#include "Velmor/Proc/Basename.hpp"
#include "Velmor/Proc/Bin.hpp"
#include "tests/unit/support/ProcFixture.hpp"
#include "tests/unit/support/Seccomp.hpp"

namespace Velmor::Proc {
namespace {

using test::expect_thrown;

TEST(ProcPID, RefusesWhatIsNoPid) {
    for (const char* bad : {"", "0", "abc", "12a", "-5", " 12", "99999999999999999999", "4194305"})
        expect_thrown([&] { PID p{std::string_view(bad)}; }, "Params::Invalid");
    for (const long long bad : {0LL, -1LL, 1LL << 40}) expect_thrown([&] { PID p{bad}; }, "Params::Invalid");
    // PID_MAX is never handed out on this machine (pid_max is lower).
    expect_thrown([] { PID p{std::string_view("4194304")}; }, "Processes::Ended");
}

TEST(ProcPID, AnswersForItsProcessAndKeepsCachedAnswers) {
    test::Helpers helpers;
    const pid_t pid = helpers.start({"drop", "65534"});
    PID p(static_cast<long long>(pid));
    EXPECT_TRUE(p.is_running());
    EXPECT_EQ(p.uid(), 65534u) << "a daemon that dropped its privileges";
    auto words = p.cmdline();
    EXPECT_EQ(words, (std::vector<std::string>{helpers.path(), "drop", "65534", "ready", "pause"}));
    words.clear();
    EXPECT_EQ(p.cmdline().size(), 5u) << "a copy, not the cache";
    const std::string state = p.state();
    EXPECT_TRUE(state == "S" || state == "R") << state;  // on its way to sleep
    EXPECT_GE(p.elapsed_time(), 0);
    EXPECT_LT(p.elapsed_time(), 60);

    ::kill(pid, SIGKILL);
    // Until it is reaped, the process is a zombie: it still holds the PID.
    for (int i = 0; i < 200 && PID(static_cast<long long>(pid)).state() != "Z"; ++i) ::usleep(5000);
    EXPECT_TRUE(p.is_running());
    EXPECT_EQ(PID(static_cast<long long>(pid)).state(), "Z");
    EXPECT_TRUE(PID(static_cast<long long>(pid)).cmdline().empty());
    helpers.reap(pid);

    EXPECT_FALSE(p.is_running());
    EXPECT_EQ(p.uid(), 65534u) << "cached";
    EXPECT_EQ(p.cmdline().size(), 5u) << "cached";
    expect_thrown([&] { p.state(); }, "Processes::Ended");
    expect_thrown([&] { PID again(static_cast<long long>(pid)); }, "Processes::Ended");
}

// Inside a PID namespace: a PID object and a pin made for a process, that
// process killed and its PID given to a newcomer.  0 when both say the
// first process ended and never answer with the newcomer's details; 77
// when the PID could not be handed out again.
int check_reuse(int rounds, useconds_t between) {
    for (int round = 0; round < rounds; ++round) {
        const pid_t first = test::fork_sleeper();
        PID p(static_cast<long long>(first));
        const Pin pin(first);
        if (!p.is_running() || !pin.alive()) return 1;
        if (between) ::usleep(between);
        ::kill(first, SIGKILL);
        ::waitpid(first, nullptr, 0);
        if (!test::next_pid_is(first)) return 77;
        const pid_t second = test::fork_sleeper();
        if (second != first) return 77;
        int rc = 0;
        if (p.is_running()) rc = 2;
        if (pin.alive() || pin.send(SIGKILL) != ESRCH) rc = 3;
        try {
            p.uid();
            rc = 4;
        } catch (const Exception& e) {
            if (e.type() != "Processes::Ended") rc = 5;
        }
        for (auto question : {+[](PID& q) { q.cmdline(); }, +[](PID& q) { q.state(); }}) {
            try {
                question(p);
                rc = 6;
            } catch (const Exception&) {
            }
        }
        if (!PID(static_cast<long long>(second)).is_running()) rc = 7;
        ::kill(second, SIGKILL);
        ::waitpid(second, nullptr, 0);
        if (rc != 0) return rc;
    }
    return 0;
}

// The PID goes to another process at once, within the same clock tick
// (so with the same start time).
TEST(ProcPID, APidReusedByAnotherProcessIsNotRunning) {
    const int rc = test::in_pid_namespace([] { return check_reuse(20, 0); });
    if (rc == 77) GTEST_SKIP() << "no PID namespace or no reuse";
    EXPECT_EQ(rc, 0);
}

// A kernel without pidfds: the start time is the pin, which tells processes
// apart once a clock tick lies between their starts.
TEST(ProcPID, WithoutPidfdsTheStartTimePinsTheProcess) {
    const int rc = test::in_pid_namespace([] {
        test::fail_syscall_from_now_on(SYS_pidfd_open, ENOSYS);
        if (::syscall(SYS_pidfd_open, ::getpid(), 0) != -1 || errno != ENOSYS) return 8;
        return check_reuse(1, 30000);  // start times count clock ticks
    });
    if (rc == 77) GTEST_SKIP() << "no PID namespace or no reuse";
    EXPECT_EQ(rc, 0);
}

TEST(ProcBasename, ProgramNamesOfCommandWords) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"/usr/sbin/httpd", "httpd"},
        {"httpd", "httpd"},
        {"bin/httpd", "bin/httpd"},
        {"/usr/sbin/exim -bd", "exim"},
        {"nginx: master", "nginx:"},
        {"/", ""},
    };
    for (const auto& [word, name] : cases) EXPECT_EQ(Basename::getbasename(word), name) << word;
}

TEST(ProcBin, TheExecutableWithoutTheDeletedMark) {
    test::Helpers helpers(test::unique_name("pk9 sp"));
    const pid_t pid = helpers.start();
    EXPECT_EQ(Bin::getbin(std::to_string(pid)), helpers.path());
    ::unlink(helpers.path().c_str());
    EXPECT_EQ(Bin::getbin(std::to_string(pid)), helpers.path()) << "a path with a blank stays whole";
    EXPECT_EQ(Bin::getbin(""), "");
    EXPECT_EQ(Bin::getbin("../1"), "");
}

}  // namespace
}  // namespace Velmor::Proc

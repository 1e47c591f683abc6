/*
 * Tests stopping processes by name and by PID with real signals sent to real children. Helpers run
 * under names that can be searched for, so a call can be judged by its count and by who is still
 * alive. Forked children play the difficult parts: a caller that matches its own search, a zombie
 * nobody reaps, and a PID that passes to a newcomer. Those last cases run in a PID namespace,
 * report through numbered exit codes and use 77 for a setting that could not be produced.
 */
#include "Velmor/Kill.hpp"

#include <gtest/gtest.h>

#include <errno.h>
#include <time.h>

#include <csignal>
#include <cstring>
#include <fstream>

#include "Velmor/Local.hpp"
#include "Velmor/Proc/PID.hpp"
#include "Velmor/ProcessCheck/Running.hpp"
#include "Velmor/detail/Deadline.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "tests/unit/support/ProcFixture.hpp"

namespace Velmor::Kill {
namespace {

using test::exists;
using test::Helpers;

// Holds the lowered limit as a member, so it is in force before the body of each test starts a
// process.
class KillReal : public ::testing::Test {
  protected:
    Local<pid_t> reserved{PsParser::RESERVED_PIDS, 2};  // whatever PIDs the machine hands out
};

TEST_F(KillReal, TermFirstThenKillAfterTheWait) {
    Helpers polite, stubborn;
    const pid_t a = polite.start({"term-exit-after", "0"});
    const pid_t b = stubborn.start({"ignore-term"});
    double t0 = detail::monotonic_seconds();
    // The wait of 5 is an upper bound: a process that obeys SIGTERM lets the call return early.
    EXPECT_EQ(safekill(polite.name(), false, 5), 1);
    EXPECT_LT(detail::monotonic_seconds() - t0, 4.0) << "ends at the first polls";
    EXPECT_FALSE(exists(a)) << "an ended child of the caller is reaped";

    t0 = detail::monotonic_seconds();
    // This helper ignores SIGTERM, so it lasts the full 0.3 seconds and falls only to SIGKILL,
    // which no process can ignore.
    EXPECT_EQ(safekill(std::vector<std::string>{stubborn.name()}, false, 0.3), 1);
    EXPECT_GE(detail::monotonic_seconds() - t0, 0.3) << "the second signal waits for the first wait";
    EXPECT_FALSE(exists(b));
    EXPECT_EQ(safekill(stubborn.name(), false, 0.3), 0) << "nothing left to find";
}

TEST_F(KillReal, ImmunePidsAreSparedWhenTheRuleMatchesThem) {
    Helpers helpers;
    const pid_t spared = helpers.start();
    const pid_t doomed = helpers.start();
    EXPECT_EQ(safekill(helpers.name(), false, 2, {spared}), 1);
    EXPECT_FALSE(exists(doomed));
    EXPECT_TRUE(exists(spared));
}

// The caller and its ancestors carry the doomed name in their command line;
// only the unrelated process of that name is stopped.
TEST_F(KillReal, TheCallerAndItsAncestorsAreNeverSignalled) {
    Helpers helpers;
    const pid_t doomed = helpers.start();
    if (std::strlen(program_invocation_name) < helpers.name().size()) GTEST_SKIP() << "argv[0] too short";
    std::fflush(nullptr);
    const pid_t parent = ::fork();
    if (parent == 0) {
        // Show the doomed name as this process's (and so its child's) command.
        const std::size_t len = std::strlen(program_invocation_name);
        // The kernel shows a process's command line from this very memory, so overwriting argv[0]
        // changes what a scan sees. The name must fit into the old string, hence the length check
        // above.
        std::memset(program_invocation_name, 0, len);
        std::memcpy(program_invocation_name, helpers.name().data(), helpers.name().size());
        const pid_t caller = ::fork();
        // A count of 1 is the doomed helper alone; the caller and its parent match the name too
        // and must not be counted.
        if (caller == 0) _exit(safekill(helpers.name(), false, 3) == 1 ? 0 : 1);
        int status = 0;
        ::waitpid(caller, &status, 0);
        // Death by a signal is passed on as 100 plus its number, so SIGTERM (15) would show as
        // 115.
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status));
    }
    // The doomed process is a child of the test, so the caller cannot reap it. Left as a zombie it
    // would still answer probes and keep the caller waiting.
    helpers.reap(doomed);  // the test reaps its own child once it was stopped
    int status = 0;
    ::waitpid(parent, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "the parent was signalled: " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "100+ means the caller was signalled";
}

TEST_F(KillReal, AProcessThatNeverEndsIsGivenUpAfterTwiceTheWait) {
    // A zombie whose parent never reaps it answers every probe.
    std::fflush(nullptr);
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const pid_t parent = ::fork();
    if (parent == 0) {
        const pid_t z = ::fork();
        if (z == 0) _exit(0);
        (void)!::write(fds[1], &z, sizeof z);
        for (;;) ::pause();
    }
    pid_t zombie = 0;
    ASSERT_EQ(::read(fds[0], &zombie, sizeof zombie), static_cast<ssize_t>(sizeof zombie));
    ::close(fds[0]);
    ::close(fds[1]);
    const double t0 = detail::monotonic_seconds();
    // The 0.2 seconds are spent twice, once after each signal, which gives the 0.4 below; a
    // process that is still there is not counted.
    EXPECT_EQ(safekill_multipid({zombie}, false, 0.2), 0);
    EXPECT_GE(detail::monotonic_seconds() - t0, 0.4);
    ::kill(parent, SIGKILL);
    ::waitpid(parent, nullptr, 0);
}

TEST_F(KillReal, ListsLoseWhatMayNeverBeSignalled) {
    // Probes only: a regression must not send a real signal to a group.
    EXPECT_EQ(_kill_group(0, {0, -1, -42, 1}), 0);
    const pid_t sleeper = test::fork_sleeper();
    EXPECT_EQ(_kill_group(0, {sleeper, 0, -1}), 1);
    // Runs in a child so that a failure would stop that child rather than the test program.
    const int rc = test::run_in_child([] { return safekill_multipid({::getpid(), ::getppid()}, false, 1); });
    EXPECT_EQ(rc, 0) << "neither the caller nor its parent is stopped";
    // A PID given twice is counted once.
    EXPECT_EQ(safekill_multipid({sleeper, sleeper}, false, 1), 1);
    EXPECT_FALSE(exists(sleeper));
    EXPECT_EQ(safekill_multipid({sleeper}, false, 1), 1) << "already gone: what was wanted";
}

// A process that ends during the wait and whose PID goes at once to an
// unrelated process: the newcomer is never signalled.
TEST(KillReuse, APidReusedDuringTheWaitIsNotSignalled) {
    const int rc = test::in_pid_namespace([] {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return 2;
        const pid_t reaper = ::fork();
        if (reaper == 0) {
            // Set before the fork so that the first process inherits it: SIGTERM then leaves it
            // running, and it ends by itself after 300 milliseconds, well within the wait of 1.5
            // seconds.
            std::signal(SIGTERM, SIG_IGN);
            const pid_t first = ::fork();
            if (first == 0) {
                timespec ts{0, 300 * 1000 * 1000};
                // An interrupted nanosleep stores the time left in ts, so the loop sleeps only the
                // remainder.
                while (::nanosleep(&ts, &ts) != 0) {
                }
                _exit(0);
            }
            (void)!::write(fds[1], &first, sizeof first);
            ::waitpid(first, nullptr, 0);
            // The first process has to be reaped before this point, as its PID is not free until
            // then.
            if (!test::next_pid_is(first)) _exit(3);
            const pid_t second = test::fork_sleeper(true);
            (void)!::write(fds[1], &second, sizeof second);
            for (;;) ::pause();
        }
        pid_t first = 0, second = 0;
        if (::read(fds[0], &first, sizeof first) != sizeof first) return 4;
        const int result = safekill_multipid({first}, false, 1.5);
        if (::read(fds[0], &second, sizeof second) != sizeof second) return 5;
        if (second != first) return 77;  // the PID was not handed out again
        // The process that was asked for is gone, so the result is 1 even though its PID is in use
        // again.
        if (result != 1) return 6;
        if (::kill(second, 0) != 0) return 7;  // the newcomer was stopped
        return 0;
    });
    if (rc == 77) GTEST_SKIP() << "no PID namespace or no reuse";
    EXPECT_EQ(rc, 0);
}

// A process that matched the scan ends and leaves its PID to an unrelated
// process before it is pinned: neither safekill nor killall signals the
// newcomer.
TEST(KillReuse, APidReusedBetweenTheScanAndThePinIsNotSignalled) {
    const int rc = test::in_pid_namespace([] {
        Local<pid_t> reserved{PsParser::RESERVED_PIDS, 2};
        Helpers helpers;
        std::vector<pid_t> newcomers;
        int rc = 0;
        for (int round = 0; round < 2 && rc == 0; ++round) {
            const pid_t first = helpers.start();
            // The hook fires once the scan has its match: it ends and reaps that process and forks
            // a sleeper that takes over the PID, so the code after the scan holds a number that
            // now means someone else.
            Local<std::function<void()>> hook{PsParser::_after_scan, [&] {
                                                  ::kill(first, SIGKILL);
                                                  helpers.reap(first);
                                                  if (!test::next_pid_is(first)) return;
                                                  newcomers.push_back(test::fork_sleeper());
                                              }};
            // The first round goes through safekill, the second through killall; both must report
            // that nothing was signalled.
            if (round == 0) {
                if (safekill(helpers.name(), false, 1) != 0) rc = 1;
            } else if (const auto r = killall("TERM", helpers.name()); r.count != 0) {
                rc = 2;
            }
            // Each round must have added one newcomer with the expected PID; otherwise the reuse
            // did not happen and the round proves nothing.
            if (newcomers.size() != static_cast<std::size_t>(round + 1) || newcomers.back() != first) return 77;
            if (!exists(first)) rc = 3;  // the newcomer was signalled
        }
        for (const pid_t p : newcomers) ::kill(p, SIGKILL);
        return rc;
    });
    if (rc == 77) GTEST_SKIP() << "no PID namespace or no reuse";
    EXPECT_EQ(rc, 0);
}

// A process of nobody's running a set-user-ID root program (a daemon of
// nobody's re-executing itself): a status check still finds it as nobody's,
// a kill limited to nobody's processes never picks it (it holds root's
// privileges), one limited to root's does.
TEST_F(KillReal, AKillLimitedToAUserSparesTheRootProgramsTheUserRuns) {
    Helpers helpers;
    ::chmod(helpers.path().c_str(), 04755);
    const pid_t reexec = helpers.start({"setuid", "65534"});
    std::ifstream status("/proc/" + std::to_string(reexec) + "/status");
    std::string line;
    while (std::getline(status, line) && !line.starts_with("Uid:")) {
    }
    // The fields after "Uid:" start with the real and the effective user, so this is real 65534
    // and effective 0. Where set-user-ID has no effect the second is not 0, and the test is
    // skipped.
    if (!line.starts_with("Uid:\t65534\t0\t")) GTEST_SKIP() << "set-user-ID programs do not run here: " << line;
    Proc::PID proc(static_cast<long long>(reexec));
    // Without a rule the owner is the effective user, root; with ServiceCheck it is the real one,
    // nobody.
    EXPECT_EQ(proc.uid(), 0u);
    const std::vector<std::string> nobody{"nobody"};
    EXPECT_EQ(proc.uid(Proc::Stat::OwnerRule::ServiceCheck), 65534u);
    EXPECT_EQ(PsParser::get_pids_by_name(helpers.name(), nobody, Proc::Stat::OwnerRule::ServiceCheck),
              (std::vector<pid_t>{reexec}));
    EXPECT_EQ((ProcessCheck::Running({.pid = std::to_string(reexec), .user = "nobody", .pattern = helpers.name()})
                   .check_all()),
              1);
    // The default rule applies from here on, so the same search for nobody's processes comes back
    // empty.
    EXPECT_TRUE(PsParser::get_pids_by_name(helpers.name(), nobody).empty());
    EXPECT_EQ(safekill(helpers.name(), false, 1, {}, nobody), 0);
    EXPECT_EQ(killall("TERM", helpers.name(), false, {}, nobody).count, 0);
    EXPECT_TRUE(exists(reexec));
    EXPECT_EQ(safekill(helpers.name(), false, 1, {}, std::vector<std::string>{"root"}), 1);
    EXPECT_FALSE(exists(reexec));
}

TEST_F(KillReal, KillallSignalsWithoutWaiting) {
    Helpers one, two;
    const pid_t a = one.start();
    two.start();
    two.start();
    struct Case {
        std::string signal;
        Helpers* target;
        int status, count;
        std::string word;
    };
    // Signals may be given with a leading dash. Signal 0 delivers nothing, so the helpers survive
    // the table, and the space after "1 process" rules out the plural.
    const Case cases[] = {
        {"0", &two, 1, 2, "2 processes"},
        {"-0", &one, 1, 1, "1 process "},
        {"NOSUCH", &one, 0, 0, "not a known signal"},
        {"99", &one, 0, 0, "not a known signal"},
    };
    for (const auto& c : cases) {
        const auto r = killall(c.signal, c.target->name());
        EXPECT_EQ(r.status, c.status) << c.signal;
        EXPECT_EQ(r.count, c.count) << c.signal;
        EXPECT_NE(r.message.find(c.word), std::string::npos) << r.message;
    }
    EXPECT_NE(killall("0", test::unique_name()).message.find("0 processes (no PIDs)"), std::string::npos);
    EXPECT_EQ(killall("TERM", std::string()).status, 0);
    EXPECT_THROW(killall("TERM", std::string("init")), PlainError);
    const auto r = killall("TERM", one.name());
    EXPECT_EQ(r.count, 1);
    // killall does not wait, so the ended child is still there for the test to reap, and its
    // status names the signal.
    EXPECT_EQ(WTERMSIG(one.reap(a)), SIGTERM);
}

}  // namespace
}  // namespace Velmor::Kill

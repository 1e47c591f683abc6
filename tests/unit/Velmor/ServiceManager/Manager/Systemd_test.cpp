/*
 * Runs the systemd backend against scripted answers and checks both what it returns and which
 * commands it issued. A test sets the output and exit code of a command with answer(), calls the
 * backend, then reads the recorded command lines back through calls(). That record grows until the
 * "calls" file is removed, so a test that counts runs removes it first. Where PIDs matter, the
 * tests use real child processes, because the backend looks at live processes as well as at
 * systemd's text.
 */
#include "Velmor/ServiceManager/Manager/Systemd.hpp"

#include <signal.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include <gtest/gtest.h>

#include "Velmor/Local.hpp"
#include "Velmor/Logger.hpp"
#include "Velmor/Rekindle.hpp"
#include "Velmor/ServiceManager/Base.hpp"
#include "Velmor/TimeHiRes.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/detail/Text.hpp"
#include "tests/unit/support/FakeSystemd.hpp"
#include "tests/unit/support/ProcFixture.hpp"
#include "tests/unit/support/Sleepers.hpp"

namespace {

using Velmor::Local;
using Velmor::Logger;
using Velmor::ServiceManager::Base;
using Velmor::ServiceManager::Options;
using Backend = Velmor::ServiceManager::Manager::Systemd;

class SystemdBackendTest : public Velmor::test::FakeSystemd {
  protected:
    // The state given here is what the backend expects the unit to be in before it has asked. Its
    // own start and stop change that expectation, so a case that needs a known starting point
    // builds a new backend.
    Backend backend(const char* state) {
        return Backend(Backend::Options{.service = "exim", .service_via_systemd = {{"ActiveState", state}}});
    }
    // Counts occurrences in the whole record, not lines. The search resumes one character after
    // the previous match began, so a pattern needs enough context, such as the spaces in " start
    // ", to match once per command.
    int count(const std::string& what) {
        const std::string log = calls();
        int n = 0;
        for (auto at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
        return n;
    }
    std::string log_text() { return Velmor::test::ScratchDir::slurp(dir_ / "error_log"); }

    // The members are initialised in the order they are declared, after the base class that
    // provides dir_. The overrides therefore hold before the logger is reset and before obj_ is
    // built, and they outlive obj_ on the way down.
    Local<double> delay_{Backend::RECHECK_DELAY, 0.05};
    Local<std::string> log_{Logger::STD_LOG_FILE, dir_ / "error_log"};
    Local<bool> quiet_{Logger::DISABLE_OUTPUT, true};
    Local<std::vector<std::string>> argv_{Velmor::Rekindle::ARGV, {}};
    // A logger an earlier test of the same run made still writes to that
    // test's file: this one's lines must land in its own.
    bool fresh_logger_ = (Logger::clear_singleton_stash(), true);
    Base obj_{Options{{"service", "exim"}}};
};

// The live answer is re-checked when it differs from the expected state.
TEST_F(SystemdBackendTest, IsActiveReChecksADisagreement) {
    // rc is the exit code of every is-active run in a case, so the reply never changes between
    // re-checks. Only the number of runs varies: an unexpected "no" is accepted after one
    // re-check, an unexpected "yes" after two.
    struct Case {
        const char* state;
        int rc;
        bool want;
        int runs;
    } cases[] = {
        {"active", 0, true, 1},     // agreement: one run, no sleep
        {"inactive", 3, false, 1},  // agreement
        {"active", 3, false, 2},    // stopped since: the first re-check says no
        {"inactive", 0, true, 3},   // started since: two re-checks
        {"", 0, true, 3},           // no state known
    };
    for (const auto& c : cases) {
        std::filesystem::remove(dir_ / "calls");
        answer("is-active", "", c.rc);
        auto b = backend(c.state);
        EXPECT_EQ(b.is_active(obj_), c.want) << c.state << " rc " << c.rc;
        // The pattern runs up to the newline, so it also pins the end of the command: the service
        // "exim" is asked for as the unit exim4.service, with nothing after it.
        EXPECT_EQ(count(" is-active --quiet -- exim4.service\n"), c.runs) << c.state << " rc " << c.rc;
    }
}

// The number of runs shows which state is expected. The backend is built as "inactive", where a
// "yes" would take three runs; after its own start it takes one. After its own stop a "no" takes
// one run, not the two needed when "active" is expected.
TEST_F(SystemdBackendTest, AfterItsOwnStartTheStartedStateIsExpected) {
    auto b = backend("inactive");
    answer("start", "");
    ASSERT_TRUE(b.start(obj_));
    answer("is-active", "", 0);
    // Drops whatever start() itself ran, so that the count below covers is_active() alone.
    std::filesystem::remove(dir_ / "calls");
    EXPECT_TRUE(b.is_active(obj_));
    EXPECT_EQ(count(" is-active "), 1);
    EXPECT_EQ(b.service_via_systemd()->at("ActiveState"), "inactive") << "the map itself is never changed";
    answer("stop", "");
    ASSERT_TRUE(Velmor::is_true(b.stop(obj_)));
    answer("is-active", "", 3);
    std::filesystem::remove(dir_ / "calls");
    EXPECT_FALSE(b.is_active(obj_));
    EXPECT_EQ(count(" is-active "), 1);
}

TEST_F(SystemdBackendTest, ActionsAndTheirFailures) {
    auto b = backend("active");
    // The first line of this output must turn up in the error log, next to the backend's own
    // message; both are looked for further down.
    answer("start", "Job for exim4.service failed.\nSee the journal.\n", 1);
    answer("show", "MainPID=0\nActiveState=failed\nSubState=failed\nResult=start-limit-hit\n");
    EXPECT_FALSE(b.start(obj_));
    // What the report of the failure shows: the refused unit's state and
    // systemd's reason.
    EXPECT_TRUE(b.can("failure_status"));
    EXPECT_EQ(b.failure_status(obj_),
              "systemd did not start exim4.service: the unit is failed (failed); systemd's reason: start-limit-hit.\n");
    // Only the scripted answer changes here, with no new start, so failure_status() has to ask
    // systemd again on each call. "success" is not quoted as a reason; the unmet condition takes
    // its place.
    answer("show", "ActiveState=inactive\nSubState=dead\nResult=success\nConditionResult=no\n");
    EXPECT_EQ(b.failure_status(obj_),
              "systemd did not start exim4.service: the unit is inactive (dead); a condition of the unit is not met.\n");
    const std::string log = log_text();
    EXPECT_NE(log.find("systemd failed to start exim4.service"), std::string::npos) << log;
    EXPECT_NE(log.find("Job for exim4.service failed."), std::string::npos) << log;
    answer("stop", "", 5);
    EXPECT_FALSE(Velmor::is_true(b.stop(obj_)));
    answer("reload", "", 3);
    // Unlike stop(), reload() returns a wrapper that must be dereferenced before its truth is
    // tested. Exit code 3 gives false, 0 gives true.
    EXPECT_FALSE(Velmor::is_true(*b.reload(obj_)));
    answer("reload", "", 0);
    EXPECT_TRUE(Velmor::is_true(*b.reload(obj_)));
    const std::string c = calls();
    // The record holds the environment along with the arguments: a fixed locale and time zone keep
    // the output the same on every machine. The "--" ends the options, so a unit name is never
    // read as one. Of these three actions, start is the one expected to carry --no-ask-password.
    EXPECT_NE(c.find("LANG=C TZ=UTC start --no-ask-password -- exim4.service\n"), std::string::npos) << c;
    EXPECT_NE(c.find("LANG=C TZ=UTC stop -- exim4.service\n"), std::string::npos) << c;
    EXPECT_NE(c.find("LANG=C TZ=UTC reload -- exim4.service\n"), std::string::npos) << c;
    // The unit suffix must be added once, not again to a name that already has it.
    EXPECT_EQ(count(".service.service"), 0);
    EXPECT_TRUE(b.can("status_helper") && b.can("restart_attempt") && b.can("reload"));
    // The backend offers restart_attempt but no plain restart, and can() has to report that
    // difference.
    EXPECT_FALSE(b.can("restart"));
}

TEST_F(SystemdBackendTest, StatusTextOfEveryProcessOfTheGroup) {
    // Two idle children supply PIDs that really exist while the status text is built.
    pid_t kids[2];
    for (pid_t& k : kids) {
        k = ::fork();
        // The child must not return into the test runner, or the remaining tests would run twice.
        // It waits for a signal and would leave through _exit, which skips the exit handlers
        // inherited from the parent.
        if (k == 0) {
            ::pause();
            ::_exit(0);
        }
    }
    // The daemon's processes need not be the service's owner's: systemd
    // says they are the unit's.
    obj_.processowner("nobody");
    answer("is-active", "", 0);
    // The main PID is answered separately from the general "show" query. A non-zero value is
    // enough for the status text to include that process.
    answer("mainpid", "MainPID=" + std::to_string(kids[0]) + "\n");
    auto single = backend("active");
    const std::string one = single.status_helper(obj_).value_or("");
    EXPECT_NE(one.find(std::to_string(kids[0])), std::string::npos) << one;
    // No main PID: every process of the control group.
    answer("mainpid", "MainPID=0\n");
    answer("show", "LoadState=loaded\nActiveState=active\nSubState=exited\n");
    // The PIDs follow the tree-drawing bytes directly, with no space between, so they cannot be
    // found by splitting the line at blanks.
    answer("status", "  Active: active (running)\n  CGroup: /system.slice/exim4.service\n    \xe2\x94\x9c\xe2\x94\x80" +
                         std::to_string(kids[0]) + " a\n    \xe2\x94\x94\xe2\x94\x80" + std::to_string(kids[1]) + " b\n");
    auto b = backend("active");
    const std::string text = b.status_helper(obj_).value_or("");
    EXPECT_NE(text.find(std::to_string(kids[0])), std::string::npos) << text;
    EXPECT_NE(text.find(std::to_string(kids[1])), std::string::npos) << text;
    // With the unit expected to be stopped and is-active agreeing, the status text is empty even
    // though both children are still alive.
    answer("is-active", "", 3);
    auto stopped = backend("inactive");
    EXPECT_EQ(stopped.status_helper(obj_).value_or(""), "");
    // The checks above are EXPECT, not ASSERT, so a failed one still gets here and no child is
    // left behind. The wait collects each killed child, which would otherwise stay as a zombie.
    for (pid_t k : kids) {
        ::kill(k, SIGKILL);
        ::waitpid(k, nullptr, 0);
    }
}

TEST_F(SystemdBackendTest, RestartAttemptEndsTheDoomedProcessesBeforeTheFirstRetryOnly) {
    Velmor::test::Helpers doomed;
    const pid_t pid = doomed.start();
    obj_.doomed_rules({doomed.name()});
    auto b = backend("active");
    // The attempts that must leave the process alone come first, because attempt 1 ends it. Run in
    // numeric order, attempts 2 and 3 would have nothing left to spare.
    for (int attempt : {0, 2, 3}) {
        b.restart_attempt(obj_, attempt);
        EXPECT_TRUE(Velmor::test::exists(pid)) << "attempt " << attempt;
    }
    b.restart_attempt(obj_, 1);
    EXPECT_FALSE(Velmor::test::exists(pid));
}

// start() is refused when three things hold together: the unit is shown as failed or inactive, its
// last main PID is still alive, and that process is in the unit's control group. The last three
// cases each drop one of these, and the start goes ahead.
TEST_F(SystemdBackendTest, NoStartBesideAMainProcessThatOutlivedTheStop) {
    Velmor::test::Sleepers sleepers;
    const pid_t old = sleepers.start();
    // The child's control group is this test's own (the path of the first
    // "ID:controllers:path" line).
    const auto lines = Velmor::detail::split_lines(Velmor::test::ScratchDir::slurp("/proc/self/cgroup"));
    ASSERT_FALSE(lines.empty());
    // Takes all that follows the second colon. For a line such as "0::/a/b" the colons are at 1
    // and 2, so the path starts at 3 and is "/a/b". A forked child starts in its parent's control
    // group, so the path holds for the sleeper too.
    const std::string group = lines[0].substr(lines[0].find(':', lines[0].find(':') + 1) + 1);
    struct Case {
        const char* state;
        std::string group;
        pid_t pid;
        bool started;
    };
    const Case cases[] = {
        {"failed", group, old, false},
        {"inactive", group, old, false},
        {"active", group, old, true},        // systemd's own main process
        {"failed", "/other.slice/x.service", old, true},  // not the unit's
        {"failed", group, 0, true},
    };
    // The start command succeeds in every case, so a false from start() can only be the backend's
    // own refusal.
    answer("start", "");
    for (const auto& c : cases) {
        std::filesystem::remove(dir_ / "calls");
        answer("show", std::string("ActiveState=") + c.state + "\nExecMainPID=" + std::to_string(c.pid) +
                           "\nControlGroup=" + c.group + "\n");
        auto b = backend("inactive");
        EXPECT_EQ(b.start(obj_), c.started) << c.state << " " << c.group << " " << c.pid;
        // Zero runs shows that the refusal comes before the command, not after it.
        EXPECT_EQ(count(" start "), c.started ? 1 : 0) << c.state;
    }
}

TEST_F(SystemdBackendTest, ConstructionNeedsAServiceAndAParentOtherThanInit) {
    EXPECT_THROW(Backend(Backend::Options{}), Velmor::PlainError);
    // Empties the stdio buffers so that the forked children do not inherit copies of pending
    // output.
    std::fflush(nullptr);
    // A child of a new PID namespace's first process has parent PID 1.
    const pid_t pid = ::fork();
    // Three levels are needed. unshare() leaves the caller in its old PID namespace; its next
    // child becomes PID 1 of the new one, and that child's own child then sees 1 as its parent.
    // The exit code is passed up: 0 means the expected exception, 2 that unshare() failed, 3 that
    // construction succeeded, 4 or 5 that a process did not exit normally.
    if (pid == 0) {
        // Creating a PID namespace needs the matching privilege; without it the child exits with 2
        // and the test fails instead of being skipped.
        if (::unshare(CLONE_NEWPID) != 0) ::_exit(2);
        const pid_t first = ::fork();
        if (first == 0) {
            const pid_t inner = ::fork();
            if (inner == 0) {
                try {
                    Backend b(Backend::Options{.service = "exim"});
                    ::_exit(3);
                } catch (const Velmor::PlainError&) {
                    ::_exit(0);
                }
            }
            int st = 0;
            ::waitpid(inner, &st, 0);
            ::_exit(WIFEXITED(st) ? WEXITSTATUS(st) : 4);
        }
        int st = 0;
        ::waitpid(first, &st, 0);
        ::_exit(WIFEXITED(st) ? WEXITSTATUS(st) : 5);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// After a start the command reported as done, a unit that systemd shows as
// failed is a known failure; any other state is not (yet).
TEST_F(SystemdBackendTest, AStartFailureIsAUnitSystemdShowsAsFailed) {
    // One backend serves all the cases and start() is never called, so start_failure() has to work
    // from what "show" answers at that moment. An empty answer counts as no known failure.
    auto b = backend("active");
    struct Case {
        const char* show;
        std::optional<std::string> failure;
    } cases[] = {
        {"ActiveState=failed\nResult=exit-code\n", "systemd reports exim4.service as failed (exit-code)."},
        {"ActiveState=failed\n", "systemd reports exim4.service as failed (no result given)."},
        // A condition not met: systemd's start job succeeded, the unit
        // stays inactive.
        {"ActiveState=inactive\nConditionResult=no\n",
         "systemd did not start exim4.service: a condition of the unit is not met."},
        {"ActiveState=inactive\nConditionResult=yes\n", std::nullopt},
        {"ActiveState=activating\nSubState=auto-restart\n", std::nullopt},
        {"ActiveState=active\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        answer("show", c.show);
        EXPECT_EQ(b.start_failure(obj_), c.failure) << c.show;
    }
}

// The sockets that would start the unit again go with it, named before it
// (started first, stopped first); one the administrator may use goes with
// a stop while active, with a start while enabled or after this stop.
TEST_F(SystemdBackendTest, SocketsGoWithTheUnitNamedBeforeIt) {
    // First, spare.socket is neither active nor enabled, so both commands leave it out. Once it is
    // active, stop takes it along, and the next start brings it back although it is still not
    // enabled, because this backend stopped it. The fresh backend has stopped nothing and includes
    // it only because is-enabled now succeeds; it never names exim.socket, which it was not given.
    auto b = backend("active");
    b.stop_with({"exim.socket"});
    b.stop_with_when_used({"spare.socket"});
    answer("is-active", "", 3);
    answer("is-enabled", "", 1);
    EXPECT_TRUE(Velmor::is_true(b.stop(obj_)));
    EXPECT_TRUE(b.start(obj_));
    answer("is-active", "", 0);
    EXPECT_TRUE(Velmor::is_true(b.stop(obj_)));
    EXPECT_TRUE(b.start(obj_));
    auto fresh = backend("inactive");
    fresh.stop_with_when_used({"spare.socket"});
    answer("is-enabled", "", 0);
    EXPECT_TRUE(fresh.start(obj_));
    std::string acts;
    std::istringstream lines(calls());
    for (std::string line; std::getline(lines, line);) {
        // Keeps the state-changing commands and drops the queries between them. The start pattern
        // ends at the dashes because --no-ask-password comes before the separating "--".
        if (line.find(" stop -- ") != std::string::npos || line.find(" start --") != std::string::npos) acts += line + "\n";
    }
    // Comparing the joined text checks the order of the commands as well as the order of the units
    // within each.
    EXPECT_EQ(acts,
              "LANG=C TZ=UTC stop -- exim.socket exim4.service\n"
              "LANG=C TZ=UTC start --no-ask-password -- exim.socket exim4.service\n"
              "LANG=C TZ=UTC stop -- exim.socket spare.socket exim4.service\n"
              "LANG=C TZ=UTC start --no-ask-password -- exim.socket spare.socket exim4.service\n"
              "LANG=C TZ=UTC start --no-ask-password -- spare.socket exim4.service\n");
}

}  // namespace

// The child guard and the wait that honours SIGTERM: the stopper they are
// given is what stops a child, and only an armed one.
#include "Velmor/detail/Child.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <vector>

#include "Velmor/detail/Runtime.hpp"
#include "Velmor/detail/Spawn.hpp"
#include "tests/unit/support/RunHelper.hpp"

namespace Velmor::detail {
namespace {

// What one call of recording_stopper was asked to do.
struct Stop {
    pid_t pid;
    double timeout;
};
// Shared by both tests, since the stopper is a plain function and can capture nothing; each test
// clears it before counting.
std::vector<Stop> g_stops;

// Kills and reaps at once, and remembers what it was asked.
int recording_stopper(pid_t pid, double timeout) {
    g_stops.push_back({pid, timeout});
    ::kill(pid, SIGKILL);
    int status = 0;
    // The raw wait status goes back, so a caller can take it apart with WIFSIGNALED; -1 means
    // nothing was reaped.
    return ::waitpid(pid, &status, 0) == pid ? status : -1;
}

pid_t sleeper() {
    const SpawnResult r = spawn(test::run_helper(), {"run_helper", "sleep", "30"}, -1, -1, -1, nullptr);
    EXPECT_GT(r.pid, 0);
    return r.pid;
}

TEST(ChildGuard, StopsAnArmedChildOnlyAndOnce) {
    g_stops.clear();
    pid_t left = 0;
    {
        ChildGuard guard(sleeper(), recording_stopper);
        // Kept outside the scope, because the guard is gone when the recorded pid is compared.
        left = guard.pid();
    }
    ASSERT_EQ(g_stops.size(), 1u) << "leaving the scope stops the child";
    EXPECT_EQ(g_stops[0].pid, left);
    EXPECT_TRUE(test::reaped(left));

    ChildGuard guard(recording_stopper);
    EXPECT_EQ(guard.stop(5), -1) << "nothing armed, nothing stopped";
    guard.arm(sleeper());
    const int status = guard.stop(2.5);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // One stop came from the scope above and one from the armed stop; the unarmed call added none.
    ASSERT_EQ(g_stops.size(), 2u);
    EXPECT_EQ(g_stops[1].timeout, 2.5);
    EXPECT_EQ(guard.stop(1), -1) << "a stopped child is not stopped again";

    const pid_t released = sleeper();
    {
        ChildGuard kept(released, recording_stopper);
        kept.release();
    }
    EXPECT_EQ(g_stops.size(), 2u) << "a released child is left alone";
    // Nobody else reaps a released child, so the test does it here, after the last count is
    // checked.
    recording_stopper(released, 0);
}

TEST(WaitChild, StatusOfTheChildAndSigtermStopsIt) {
    g_stops.clear();
    const SpawnResult r = spawn(test::run_helper(), {"run_helper", "exit", "7"}, -1, -1, -1, nullptr);
    ASSERT_GT(r.pid, 0);
    const int status = wait_child(r.pid, recording_stopper);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7);
    // The first wait reaped the child, so its pid can't be waited for again.
    EXPECT_EQ(wait_child(r.pid, recording_stopper), -1) << "no longer a child";
    EXPECT_TRUE(g_stops.empty());

    // The handler must be in place before the raise, or SIGTERM would end the test program itself.
    ASSERT_TRUE(install_term_handler());
    const pid_t child = sleeper();
    ::raise(SIGTERM);
    try {
        (void)wait_child(child, recording_stopper);
        ADD_FAILURE() << "SIGTERM ends the wait";
    } catch (const ExitRequest& e) {
        EXPECT_EQ(e.status, TERM_EXIT_STATUS);
    }
    // The flag is global to the process; left set, it would look like a new SIGTERM to later
    // waits.
    _term_received = 0;
    ASSERT_EQ(g_stops.size(), 1u);
    EXPECT_EQ(g_stops[0].pid, child);
    EXPECT_TRUE(test::reaped(child));
}

}  // namespace
}  // namespace Velmor::detail

// The installation's small process modules this command leans on: the
// lineage, running code as a user, lifting limits, the general check.
#include "Velmor/ProcessInfo.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include "Velmor/AccessIds.hpp"
#include "Velmor/Local.hpp"
#include "Velmor/PsParser.hpp"
#include "Velmor/Rlimit/Unset.hpp"
#include "Velmor/Services.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "tests/unit/support/Sanitizers.hpp"
#include "tests/unit/support/ProcFixture.hpp"

namespace Velmor {
namespace {

TEST(ProcessInfo, TheLineageRunsFromTheCallerUpwards) {
    const auto mine = ProcessInfo::get_pid_lineage();
    ASSERT_FALSE(mine.empty());
    EXPECT_EQ(mine[0], ::getpid());
    // getppid gives 0 when the parent lives outside this PID namespace, so the lineage can go no
    // further than the caller.
    if (::getppid() == 0) {
        EXPECT_EQ(mine.size(), 1u) << "the first process of a PID namespace: its parent is outside";
    } else {
        ASSERT_GE(mine.size(), 2u);
        EXPECT_EQ(mine[1], ::getppid());
    }
    const pid_t test = ::getpid();
    // Two nested children give a lineage of known depth: the inner child, the outer child, then
    // the test process. The inner result becomes the outer child's exit status, so 0 arrives here
    // only if all three PIDs were right.
    EXPECT_EQ(test::run_in_child([test] {
                  return test::run_in_child([test] {
                      const auto l = ProcessInfo::get_pid_lineage();
                      return l.size() >= 3 && l[0] == ::getpid() && l[1] == ::getppid() && l[2] == test ? 0 : 1;
                  });
              }),
              0);
}

TEST(AccessIds, CodeRunsAsTheUserInAChild) {
    // The code runs in a child, whose changes to variables are not seen here, so the IDs come back
    // through a pipe.
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    EXPECT_TRUE(AccessIds::runasuser("nobody", [&] {
        const uid_t ids[2] = {::geteuid(), ::getuid()};
        if (::write(fds[1], ids, sizeof ids) != sizeof ids) throw PlainError("write");
    }));
    uid_t ids[2] = {};
    ASSERT_EQ(::read(fds[0], ids, sizeof ids), static_cast<ssize_t>(sizeof ids));
    EXPECT_EQ(ids[0], 65534u);
    EXPECT_EQ(ids[1], 65534u);
    EXPECT_EQ(::geteuid(), 0u) << "the caller keeps its IDs";
    // An unknown user and code that throws both come back as false; no exception reaches the
    // caller.
    EXPECT_FALSE(AccessIds::runasuser("no-such-user-pk9", [] {}));
    EXPECT_FALSE(AccessIds::runasuser("nobody", [] { throw PlainError("fails"); }));
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(RlimitUnset, SoftLimitsGoUpAsFarAsAllowed) {
    if (test::UNDER_ADDRESS_SANITIZER) GTEST_SKIP() << "the address sanitizer cannot run under an address-space limit";
    // Limits are set in a child, because a lowered hard limit would otherwise stay with the whole
    // test program.
    EXPECT_EQ(test::run_in_child([] {
                  // Soft limit 1 GiB, hard limit 2 GiB: the soft one must rise to at least the 2
                  // GiB checked below.
                  const rlimit low{1u << 30, 1u << 31};
                  if (::setrlimit(RLIMIT_AS, &low) != 0) return 1;
                  Rlimit::Unset::unset_rlimits();
                  rlimit now{};
                  ::getrlimit(RLIMIT_AS, &now);
                  // Without the privilege the hard limit stays; with it, none is left.
                  return now.rlim_cur == now.rlim_max && now.rlim_cur >= (1u << 31) ? 0 : 2;
              }),
              0);
}

TEST(ServicesCheck, FindsTheServicesProcessByNameOrPattern) {
    test::Helpers helpers;
    // Name scans skip PIDs below this floor. With 2, a helper that was handed a low PID is still
    // found.
    Local<pid_t> reserved(PsParser::RESERVED_PIDS, 2);
    const pid_t pid = helpers.start({"sleep", "0"});
    const std::string by_name = Services::check_service({.service = helpers.name(), .user = "root"});
    EXPECT_NE(by_name.find("(pid " + std::to_string(pid) + ")"), std::string::npos) << by_name;
    // No process is called "web", so this match can come only from the pattern, which spans the
    // program name and its first argument.
    const std::string by_pattern =
        Services::check_service({.service = "web", .command_line_regex = quotemeta(helpers.name()) + " sleep"});
    EXPECT_NE(by_pattern.find(helpers.path() + " sleep 0"), std::string::npos) << by_pattern;
    // The program runs, but as root: a wrong owner gives the same empty answer as a missing
    // service.
    EXPECT_EQ(Services::check_service({.service = helpers.name(), .user = "nobody"}), "");
    EXPECT_EQ(Services::check_service({.service = test::unique_name()}), "");
}

}  // namespace
}  // namespace Velmor

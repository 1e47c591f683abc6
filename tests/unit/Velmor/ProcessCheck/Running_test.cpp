/*
 * Runs the process check and the open-file lookup against live helper processes. A check is built
 * from a PID, a user and a pattern: bad arguments are refused while it is being built, and
 * check_all then examines the process, command before owner. The helpers object of each test has
 * to outlive the checks, since they look at its processes.
 */
#include "Velmor/ProcessCheck/Running.hpp"

#include <gtest/gtest.h>

#include "Velmor/Fuser.hpp"
#include "tests/unit/support/ProcFixture.hpp"

namespace Velmor::ProcessCheck {
namespace {

using test::expect_thrown;

TEST(ProcessCheckRunning, ChecksCommandThenOwner) {
    test::Helpers helpers;
    const std::string pid = std::to_string(helpers.start({"sleep", "0"}));
    const std::string dir = helpers.path().substr(0, helpers.path().rfind('/'));
    // quotemeta makes the path match as plain text. The closing blank matches only because
    // arguments follow the program in the joined command line.
    const Regex anchored("^" + quotemeta(helpers.path()) + " ");
    struct Case {
        std::string user;
        Running::Pattern pattern;
        std::string failure;  // empty: passes
    };
    // The fourth pattern ends in "." after three letters of the name. As a regular expression it
    // would match, so the mismatch shows that a string pattern is taken literally.
    const Case cases[] = {
        {"root", std::string(helpers.name()), ""},
        {"0", std::string(helpers.name() + " sleep 0"), ""},           // anywhere in the command line
        {"root", std::cref(anchored), ""},
        {"root", std::string(dir + "/" + helpers.name().substr(0, 3) + "."), "Processes::CommandMismatch"},
        {"nobody", std::string(helpers.name()), "Processes::OwnerMismatch"},
        {"nobody", std::string("no-such-command"), "Processes::CommandMismatch"},  // the first reason only
    };
    for (const auto& c : cases) {
        Running check({.pid = pid, .user = c.user, .pattern = c.pattern});
        if (c.failure.empty())
            EXPECT_EQ(check.check_all(), 1);
        else
            expect_thrown([&] { check.check_all(); }, c.failure);
    }
    Running check({.pid = pid, .user = "root", .pattern = std::string(helpers.name())});
    EXPECT_EQ(check.pid_object().cmdline().at(1), "sleep");
}

TEST(ProcessCheckRunning, RefusesBadArgumentsBeforeLooking) {
    test::Helpers helpers;
    const std::string pid = std::to_string(helpers.start());
    expect_thrown([&] { Running r({.pid = pid, .user = "root"}); }, "Params::Missing");
    expect_thrown([&] { Running r({.pid = pid, .user = "root", .pattern = std::string()}); }, "Params::Missing");
    expect_thrown([&] { Running r({.pid = "12x", .user = "root", .pattern = std::string("x")}); }, "Params::Invalid");
    expect_thrown([&] { Running r({.pid = pid, .user = "", .pattern = std::string("x")}); }, "Params::Missing");
    expect_thrown([&] { Running r({.pid = pid, .user = "no-such-user-pk9", .pattern = std::string("x")}); },
                  "Users::NotFound");
    // The check is built while the helper still runs, because a PID that has ended is refused at
    // once. Reaping matters too: a killed but unreaped process still holds its PID.
    Running check({.pid = pid, .user = "root", .pattern = std::string("x")});
    ::kill(std::stoi(pid), SIGKILL);
    helpers.reap(std::stoi(pid));
    expect_thrown([&] { check.check_all(); }, "Processes::Ended");
}

TEST(Fuser, HoldersOfAnExactPathInTextOrder) {
    test::Helpers helpers;
    test::ScratchDir dir("proc9_fuser");
    const std::string file = dir / "lock";
    test::put_file(file, "x");
    ::symlink(file.c_str(), (dir / "link").c_str());
    const pid_t a = helpers.start({"open", file});
    const pid_t b = helpers.start({"open", file});
    // The link leads to the held file but gets no entry of its own, so one key comes back for
    // three paths.
    const auto held = Fuser::check({file, dir / "link", dir / "nobody-holds-this"});
    ASSERT_EQ(held.size(), 1u);
    std::vector<std::string> expected{std::to_string(a), std::to_string(b)};
    // Sorted as text, not as numbers: "1000" comes before "999".
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(held.at(file), expected);
    EXPECT_EQ(Fuser::proc_has_open_files(std::to_string(a), {file, file}), std::vector<std::string>{file});
    EXPECT_TRUE(Fuser::proc_has_open_files("no-such", {file}).empty());
}

}  // namespace
}  // namespace Velmor::ProcessCheck

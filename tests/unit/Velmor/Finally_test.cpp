#include "Velmor/Finally.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "tests/unit/support/FrameFixture.hpp"
#include "Velmor/detail/Runtime.hpp"

namespace Velmor {
namespace {

TEST(Finally, ActsOnlyInTheCreatingProcess) {
    // The steps write into a pipe, so a child that ran them would be seen.
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    std::optional<Finally> guard(std::in_place, [w = fds[1]] { (void)!::write(w, "x", 1); });
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        guard.reset();  // the child drops its copy: nothing may run
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    guard.reset();
    ::close(fds[1]);
    std::string seen;
    char c;
    while (::read(fds[0], &c, 1) == 1) seen += c;
    ::close(fds[0]);
    EXPECT_EQ(seen, "x");  // once: the parent's run, none from the child
}

TEST(Finally, RunsEveryStepInOrderAndTurnsThrowsIntoWarnings) {
    test::WarningCatcher catcher;
    std::string order;
    {
        Finally guard{[&] { order += '1'; }, [&] {
                          order += '2';
                          throw std::runtime_error("step two failed");
                      }};
        guard.add(Finally::Step{});  // an empty step is skipped
        guard.add([&] { order += '3'; });
    }
    EXPECT_EQ(order, "123");
    ASSERT_EQ(catcher.warnings.size(), 1u);
    EXPECT_NE(catcher.warnings[0].find("step two failed"), std::string::npos);
}

// An exit request cannot leave a destructor: the other steps run, and the
// next check_term() throws the request.
TEST(Finally, ExitRequestInAStepIsKeptForTheNextCheck) {
    std::string order;
    {
        Finally guard{[&] {
                          order += '1';
                          throw ExitRequest{7};
                      },
                      [&] { order += '2'; }};
    }
    EXPECT_EQ(order, "12");
    try {
        detail::check_term();
        ADD_FAILURE() << "no exit request was kept";
    } catch (const ExitRequest& request) {
        EXPECT_EQ(request.status, 7);
    }
    EXPECT_NO_THROW(detail::check_term());  // thrown once
}

TEST(Finally, SkipAndMoveDisarm) {
    int runs = 0;
    {
        Finally skipped([&] { ++runs; });
        skipped.skip();
        skipped.add([&] { ++runs; });  // skip is for good
        EXPECT_FALSE(skipped.armed());
    }
    EXPECT_EQ(runs, 0);
    {
        Finally first([&] { ++runs; });
        Finally second(std::move(first));
        EXPECT_FALSE(first.armed());
    }
    EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace Velmor

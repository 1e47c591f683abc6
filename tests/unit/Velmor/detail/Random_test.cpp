/*
 * Checks the range and spread of random_below, the override that replaces its draws, and that a
 * forked child doesn't repeat its parent's numbers.
 */
#include "Velmor/detail/Random.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <vector>

#include "Velmor/Local.hpp"

namespace Velmor::detail {
namespace {

TEST(Random, DrawsStayBelowTheLimitAndReachEveryValue) {
    std::set<std::uint32_t> seen;
    // With 2000 draws over 7 values, missing one by chance is practically impossible.
    for (int i = 0; i < 2000; ++i) {
        const auto n = random_below(7);
        ASSERT_LT(n, 7u);
        seen.insert(n);
    }
    EXPECT_EQ(seen.size(), 7u);
    EXPECT_EQ(random_below(1), 0u);
    EXPECT_EQ(random_below(0), 0u);
    // The fixed answer 12 passes under a limit of 100 and comes out as 2 under 10.
    Local chosen(random_override, std::function<std::uint32_t(std::uint32_t)>([](std::uint32_t) { return 12u; }));
    EXPECT_EQ(random_below(100), 12u);
    EXPECT_EQ(random_below(10), 2u) << "an override's answer is kept below the limit";
}

// A forked child is seeded anew: its draws are not its parent's.
TEST(Random, AForkedChildDrawsItsOwnNumbers) {
    (void)random_below(1000);  // the parent's generator is seeded
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::uint32_t draws[4];
        for (auto& d : draws) d = random_below(1u << 30);
        ::_exit(::write(fds[1], draws, sizeof draws) == sizeof draws ? 0 : 1);
    }
    ::close(fds[1]);
    std::uint32_t mine[4], theirs[4] = {};
    // Drawn after the fork: a generator state merely copied into the child would give the same
    // four numbers on both sides.
    for (auto& d : mine) d = random_below(1u << 30);
    ASSERT_EQ(::read(fds[0], theirs, sizeof theirs), static_cast<ssize_t>(sizeof theirs));
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Four draws of 30 bits each make an accidental match negligible.
    EXPECT_NE(std::vector<std::uint32_t>(mine, mine + 4), std::vector<std::uint32_t>(theirs, theirs + 4));
}

}  // namespace
}  // namespace Velmor::detail

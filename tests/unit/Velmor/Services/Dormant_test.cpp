/*
 * Checks when an idle service may go dormant, without waiting and without the real settings
 * directory. The fixture redirects the directory to a scratch one, serves the time from a plain
 * field and collects warnings. The tests write files there or move the field, then read the
 * answers.
 */
#include "Velmor/Services/Dormant.hpp"

#include <gtest/gtest.h>

#include "Velmor/Local.hpp"
#include "Velmor/detail/WallClock.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/detail/Warn.hpp"
#include "tests/unit/support/FilesFixture.hpp"

namespace {

using Velmor::Local;
using Velmor::Services::Dormant;

struct DormantTest : ::testing::Test {
    Velmor::test::ScratchDir dir;
    std::time_t clock = 1000000;
    std::vector<std::string> warnings;
    Local<std::string> where{Dormant::DORMANT_SERVICES_DIR, dir.path()};
    // The lambda reads the field at call time, so adding to it also moves the time seen by objects
    // built earlier.
    Local<std::function<std::time_t()>> now{Velmor::detail::wall_clock_override, [this] { return clock; }};
    Local<std::function<void(const std::string&)>> warn{
        Velmor::detail::warn_handler, [this](const std::string& w) { warnings.push_back(w); }};
};

TEST_F(DormantTest, TablesAndEnableFile) {
    Dormant spamd({.service = "spamd"});
    EXPECT_EQ(spamd.is_enabled(), 0);
    EXPECT_EQ(spamd.should_go_dormant(), std::nullopt);
    EXPECT_EQ(spamd.go_dormant_in_n_minutes(), 15);
    EXPECT_EQ(spamd.idle_timeout(), 30);
    Dormant other({.service = "other"});
    EXPECT_EQ(other.go_dormant_in_n_minutes(), 10);
    EXPECT_EQ(other.idle_timeout(), 60);

    // The file's number less one is expected, 11 giving 10 and 2.5 giving 1.5; with 1, 0 or no
    // text the answer is 10, as without a file.
    for (const auto& [line, minutes] :
         std::vector<std::pair<std::string, double>>{{"11\n", 10}, {"1", 10}, {"0", 10}, {"", 10}, {"2.5", 1.5}}) {
        Velmor::test::put_file(dir / "svc", line);
        EXPECT_EQ(Dormant({.service = "svc"}).go_dormant_in_n_minutes(), minutes) << line;
    }
    EXPECT_THROW(Dormant({.service = ""}), Velmor::PlainError);
}

TEST_F(DormantTest, GoesDormantAfterTheQuietTime) {
    Velmor::test::put_file(dir / "svc", "");
    Dormant d({.service = "svc"});
    EXPECT_EQ(d.should_go_dormant(), false);
    // 599 seconds of quiet are not enough; the 600th changes the answer.
    clock += 10 * 60 - 1;
    EXPECT_EQ(d.should_go_dormant(), false);
    clock += 1;
    EXPECT_EQ(d.should_go_dormant(), true);
    d.got_an_active_connection();
    EXPECT_EQ(d.should_go_dormant(), false);
}

TEST_F(DormantTest, MinimumIdleTimeoutAndFastMode) {
    // 900 seconds make 15 minutes and bring one warning; 60 seconds make 1 minute, below the 2
    // answered, and add none.
    EXPECT_EQ(Dormant({.service = "vlsrvd", .minimum_idle_timeout = 900}).go_dormant_in_n_minutes(), 15);
    EXPECT_EQ(warnings.size(), 1u);
    EXPECT_EQ(Dormant({.service = "vlsrvd", .minimum_idle_timeout = 60}).go_dormant_in_n_minutes(), 2);
    EXPECT_EQ(warnings.size(), 1u);
    Velmor::test::put_file(dir / Dormant::FAST_MODE_MARKER, "");
    Dormant fast({.service = "vlsrvd", .minimum_idle_timeout = 900});
    EXPECT_EQ(fast.go_dormant_in_n_minutes(), 0.25);
    EXPECT_EQ(fast.idle_timeout(), 5);
}

}  // namespace

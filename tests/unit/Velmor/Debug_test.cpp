/*
 * Exercises the logging front functions, the hooks debug value and the log directory checks
 * against a scratch directory. The front functions share one default logger, and the hooks value
 * is kept in static state, so tests reset it before and after use. The link cases then check that
 * a probe for writability leaves foreign files alone.
 */
#include "Velmor/Debug.hpp"

#include <gtest/gtest.h>

#include "tests/unit/support/LogFixture.hpp"
#include "Velmor/detail/Runtime.hpp"

namespace Velmor {
namespace {

using test::contains;

class DebugTest : public test::LogTest {};

TEST_F(DebugTest, FrontFunctionsKeepErrnoAndShareTheDefaultLogger) {
    EXPECT_EQ(Debug::logger(), Logger::create());
    EXPECT_EQ(Debug::debug_level(), 0);
    EXPECT_FALSE(Debug::log_debug("not yet"));
    EXPECT_EQ(Debug::debug_level(1), 1);
    EXPECT_TRUE(Debug::log_debug("now"));
    test::CaptureFd err(2);
    // Logging makes system calls that can overwrite errno. The value is planted here so that the
    // checks below show it surviving the ordinary calls and also log_die, which leaves by
    // exception.
    errno = ENOENT;
    EXPECT_EQ(Debug::log_warn("after a failed call"), 1);
    EXPECT_EQ(Debug::log_info("info"), 1);
    EXPECT_EQ(Debug::log_error("error"), 1);
    EXPECT_EQ(Debug::log_panic("panic"), 1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_THROW(Debug::log_die("stop"), PlainError);
    EXPECT_EQ(errno, ENOENT) << "kept through the throw";
    std::string text = log_text();
    for (auto word : {"not yet"}) EXPECT_FALSE(contains(text, word));
    for (auto word : {"] debug [", "now", "after a failed call", "] error [", "] die [", "stop"}) {
        EXPECT_TRUE(contains(text, word)) << word;
    }
}

TEST_F(DebugTest, WarnWithoutBacktraceIsScoped) {
    test::put_file(dir / "backtrace_on", "");
    fresh();
    EXPECT_EQ(Debug::logger()->get_backtrace(), 1);
    Debug::log_warn_no_backtrace("plain");
    // No value means no override: the call must return the switch to unset rather than to false,
    // or later log lines would lose their backtrace.
    EXPECT_FALSE(Logger::ENABLE_BACKTRACE.has_value()) << "the switch is back";
    EXPECT_EQ(Debug::logger()->get_backtrace(), 1);
    EXPECT_TRUE(contains(log_text(), "plain\n"));
}

TEST_F(DebugTest, HooksValueIsTheSwitchFileSize) {
    Local file(Debug::HOOKS_DEBUG_FILE, dir / "debughooks");
    Debug::_hooks_value.reset();
    EXPECT_EQ(Debug::debug_hooks_value(), 0u);
    test::put_file(dir / "debughooks", "abc");
    // The file now has 3 bytes, but the 0 found while it was missing is kept until the reset.
    EXPECT_EQ(Debug::debug_hooks_value(), 0u) << "once per process";
    Debug::_hooks_value.reset();
    EXPECT_EQ(Debug::debug_hooks_value(), 3u);
    // Leaves no cached 3 behind for tests that run later in the same process.
    Debug::_hooks_value.reset();
}

TEST_F(DebugTest, LogChecks) {
    Local where(LogCheck::log_dir, dir / "logs");
    try {
        LogCheck::logcheck();
        ADD_FAILURE() << "a missing directory passed";
    } catch (const PlainError& e) {
        EXPECT_TRUE(contains(e.what(), dir / "logs"));
    }
    ASSERT_EQ(::mkdir((dir / "logs").c_str(), 0700), 0);
    LogCheck::logcheck_writable();
    EXPECT_TRUE(test::list_dir(dir / "logs").empty()) << "no test file left";

    // A link at the test file's name is never written through, and it goes
    // away whether or not its target exists.
    test::put_file(dir / "target", "keep");
    const std::string link = dir / "logs/.logcheck_writable";
    // The first target exists and the second does not. A probe that followed the link would
    // overwrite "keep" in one case and create a file in the other; both must throw and still
    // remove the link.
    for (std::string target : {dir / "target", dir / "gone"}) {
        SCOPED_TRACE(target);
        ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
        EXPECT_THROW(LogCheck::logcheck_writable(), PlainError);
        EXPECT_TRUE(test::list_dir(dir / "logs").empty());
    }
    EXPECT_EQ(test::get_file(dir / "target"), "keep");
    EXPECT_FALSE(test::get_file(dir / "gone"));
}

}  // namespace
}  // namespace Velmor

/*
 * Looks up how many colours a terminal type has, first with the installed infocmp and then with a
 * small script whose output each test chooses. The fixture resets the module around each test, and
 * Local swaps the tool's path for one scope, so answers don't leak from one test to the next. The
 * script logs its runs, which tells a cached answer from a fresh call.
 */
#include "Velmor/Terminal.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Velmor/Local.hpp"
#include "tests/unit/support/ScratchDir.hpp"

namespace {

namespace T = Velmor::Terminal;

// Clears every cache of the module before and after a test.
struct TerminalTest : ::testing::Test {
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        Velmor::Local active(T::_disable_init_once, true);
        T::_init_once();
    }
};

// A stand-in terminal information tool: prints `output` and leaves a mark
// for each run.
std::string fake_tool(const Velmor::test::ScratchDir& dir, const std::string& output) {
    // The output lands between single quotes in the script, so it must not contain one itself.
    const std::string path = dir.file("infocmp", "#!/bin/sh\necho run >> '" + dir / "runs" + "'\nprintf '%s\\n' '" +
                                                     output + "'\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

TEST_F(TerminalTest, RealToolGivesTheCountInWhateverBaseItPrints) {
    if (::access("/usr/bin/infocmp", X_OK) != 0) GTEST_SKIP() << "no infocmp";
    EXPECT_EQ(T::get_max_colors_for_terminal("xterm-256color"), 256);
    EXPECT_EQ(T::get_max_colors_for_terminal("xterm"), 8);
    EXPECT_EQ(T::get_max_colors_for_terminal("dumb"), std::nullopt);
    EXPECT_EQ(T::get_max_colors_for_terminal(""), std::nullopt);
}

TEST_F(TerminalTest, ToolOutputAndNameRule) {
    Velmor::test::ScratchDir dir("terminal");
    struct Case {
        std::string output;
        std::string name;
        std::optional<int> expected;
    } cases[] = {
        {"\tmax_colors#0x100,", "custom", 256},
        {"\tmax_colors#88,", "custom", 88},
        {"\tmax_colors#0,", "vt-16color", 16},  // a count of 0 falls through to the name
        {"\tlines#24,", "xterm-256color", 256},
        {"\tlines#24,", "plain", std::nullopt},
    };
    for (const auto& c : cases) {
        // Without this the second case would get the 256 cached for "custom" instead of 88.
        reset();
        Velmor::Local tool(T::INFOCMP_BIN, fake_tool(dir, c.output));
        EXPECT_EQ(T::get_max_colors_for_terminal(c.name), c.expected) << c.output << " " << c.name;
    }
    reset();
    // With no tool to run, the number in the name decides.
    Velmor::Local missing(T::INFOCMP_BIN, dir / "no-such-tool");
    EXPECT_EQ(T::get_max_colors_for_terminal("xterm-256color"), 256);
}

TEST_F(TerminalTest, HostileNamesNeverReachTheToolAndAnswersAreCached) {
    Velmor::test::ScratchDir dir("terminal");
    Velmor::Local tool(T::INFOCMP_BIN, fake_tool(dir, "\tmax_colors#0x100,"));
    for (const std::string& name : std::vector<std::string>{"-A/tmp", "xterm-256color;id", "x y", "xterm\n256color", "--"})
        EXPECT_EQ(T::get_max_colors_for_terminal(name), std::nullopt) << name;
    // The script creates the log on its first run, so a missing log proves that none of these
    // names started it.
    EXPECT_FALSE(std::filesystem::exists(dir / "runs"));
    EXPECT_EQ(T::get_max_colors_for_terminal("screen"), 256);
    EXPECT_EQ(T::get_max_colors_for_terminal("screen"), 256);
    // Two lookups left one line, so the second was answered from the cache.
    EXPECT_EQ(Velmor::test::ScratchDir::slurp(dir / "runs"), "run\n");
}

}  // namespace

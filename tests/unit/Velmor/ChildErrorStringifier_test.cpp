/*
 * Drives ChildErrorStringifier through a table of raw wait statuses and compares the decoded
 * numbers, the short and long texts and the exception built from each. A status of 0 leaves the
 * loop early, since success yields neither an exception nor an autopsy. Checks outside the table
 * cover error names and a program name set after construction.
 */
#include "Velmor/ChildErrorStringifier.hpp"

#include <gtest/gtest.h>

namespace Velmor {
namespace {

TEST(ChildErrorStringifier, DecodesWaitStatuses) {
    struct Case {
        // Raw wait status: the exit code sits in the high byte, the signal in the low seven bits,
        // and 128 flags a core. So 512 is exit 2, and 139 is 128 + 11, signal 11 with a core. The
        // -1 row bypasses this split and stays -1.
        int status;
        // Both are empty only for success; on a failure the one that does not apply is 0.
        std::optional<int> code, sig;
        int core;
        const char* terse;
        const char* exception;  // none for success
        const char* autopsy_has;
    } cases[] = {
        {0, std::nullopt, std::nullopt, 0, "OK", nullptr, nullptr},
        {256, 1, 0, 0, "exit 1", "Commands::Failed", "error code “1”"},
        {9, 0, 9, 0, "killed by signal KILL (9)", "Commands::Signalled", "“KILL” signal (9)"},
        {139, 0, 11, 1, "killed by signal SEGV (11) (core dumped)", "Commands::Signalled", "core file"},
        {512, 2, 0, 0, "exit 2", "Commands::Failed", "error code “2”"},
        {-1, -1, 0, 0, "exit -1", "Commands::Failed", "error code “-1”"},
    };
    for (const auto& c : cases) {
        const ChildErrorStringifier s(c.status, "prog");
        EXPECT_EQ(s.error_code(), c.code) << c.status;
        EXPECT_EQ(s.signal_code(), c.sig) << c.status;
        EXPECT_EQ(s.dumped_core(), c.core) << c.status;
        EXPECT_EQ(s.terse_autopsy(), c.terse);
        const auto e = s.to_exception();
        if (!c.exception) {
            EXPECT_FALSE(e);
            EXPECT_FALSE(s.autopsy());
            EXPECT_EQ(&s.die_if_error(), &s);
            continue;
        }
        ASSERT_TRUE(e);
        EXPECT_EQ(e->type(), c.exception);
        EXPECT_EQ(e->get("program").to_string(), "prog");
        EXPECT_THROW(s.die_if_error(), Exception);
        ASSERT_TRUE(s.autopsy());
        EXPECT_NE(s.autopsy()->find(c.autopsy_has), std::string::npos) << *s.autopsy();
        EXPECT_NE(s.autopsy()->find("prog"), std::string::npos);
    }
    EXPECT_EQ(ChildErrorStringifier(512).error_name(), "ENOENT");
    EXPECT_EQ(ChildErrorStringifier(0).error_name(), "(no error)");
    // The exit code is looked up as an errno number: 2 gives ENOENT, while 250 has no name.
    EXPECT_EQ(ChildErrorStringifier(250 << 8).error_name(), "(unknown error)");
    // Without a program name the phrases do not name one.
    EXPECT_EQ(ChildErrorStringifier(256).autopsy()->find("“”"), std::string::npos);
    ChildErrorStringifier named(256);
    EXPECT_EQ(named.set_program("late"), "late");
    EXPECT_NE(named.autopsy()->find("late"), std::string::npos);
}

}  // namespace
}  // namespace Velmor

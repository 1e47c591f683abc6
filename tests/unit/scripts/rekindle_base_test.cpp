/*
 * Checks the rekindle command at three depths: the naming steps on plain words, the audit line
 * from text cleaning to the file on disk, and entry() as a whole. The first two run inside the
 * test process and redirect AUDIT_LOG through a scoped Local. The whole-command tests run in a
 * child that may overwrite globals, because it ends with _exit. There a small service class is
 * used, and its static outcome decides how the run ends.
 */
#include "scripts/rekindle_base.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "Velmor/Local.hpp"
#include "Velmor/Output.hpp"
#include "Velmor/Rekindle.hpp"
#include "Velmor/Rekindle/Lock.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/ServiceManager.hpp"
#include "tests/unit/support/ScratchDir.hpp"

namespace Velmor::ServiceManager::Services {

// A service class of the test program whose action ends as `outcome` says,
// after setting verbosity, output object and label the way the base class
// does.
class Rkentrytest final : public Base {
  public:
    static constexpr const char* CLASS_NAME = "Velmor::ServiceManager::Services::Rkentrytest";
    enum class Outcome { Success, RestartFailed, NotConfigured };
    // Static because entry() is given only words, so a test has no instance to configure.
    // command_in_child() sets it in the child.
    inline static Outcome outcome = Outcome::Success;

    explicit Rkentrytest(const Options& args) : Base(args) {}
    std::string class_name() const override { return CLASS_NAME; }

    void run_from_argv(const std::vector<std::string>& words) override {
        Velmor::Rekindle::ParseResult parsed;
        {
            // parseargv() takes no parameter and works on ARGV, so the words are put there for
            // this block only; parsed is declared outside to outlive it.
            Velmor::Local argv(Velmor::Rekindle::ARGV, words);
            parsed = Velmor::Rekindle::parseargv();
        }
        verbose(parsed.verbose);
        output_obj = Velmor::Rekindle::get_formatted_output_object(words);
        // Any mode but STOP is labelled RESTART. The label must be set before the exceptions below
        // are raised.
        service_argv_action(parsed.mode == Velmor::Rekindle::STOP ? "STOP" : "RESTART");
        if (outcome == Outcome::RestartFailed) _generate_restart_exception(_exception_params());
        if (outcome == Outcome::NotConfigured) _generate_not_configured_exception(_exception_params());
    }
};

}  // namespace Velmor::ServiceManager::Services

VELMOR_SERVICE_CLASS(Velmor::ServiceManager::Services::Rkentrytest)

namespace scripts::rekindle_base {
namespace {

using Args = std::vector<std::string>;

// The naming steps together, as run() applies them, as one row of text:
// "action|service|arguments after the appends", or "refused: <message>".
std::string name_row(const std::string& program, Args args) {
    try {
        Naming n = name_invocation(program, args);
        append_action_options(args, n.action);
        check_service_name(n.service);
        std::string row = n.action + "|" + n.service.value_or("(none)") + "|";
        // Each word gets a blank after it, so exim and restart become "exim restart --restart ".
        // With no words the row ends at the bar.
        for (const auto& a : args) row += a + " ";
        return row;
    } catch (const Velmor::PlainError& e) {
        return std::string("refused: ") + e.what();
    }
}

TEST(RekindleNaming, NameTable) {
    // The refusals, whole.
#define UNNAMED(p)                                                                                   \
    "refused: rekindle: cannot tell the service from the program name \"" p                          \
    "\": the command must be called as rekindle_<service>, start<service> or stop<service>\n"
#define NO_SERVICE \
    "refused: rekindle: no service given: call the command as rekindle_<service>, or as rekindle_base <service>\n"
    // Options are appended and the words stay in place. For stopexim with start and stop, the two
    // words add --start and --stop, and the program name then adds a second --stop. A start name
    // adds nothing. For rekindle_base, an empty word or "0" counts as no service.
    struct Row {
        const char* program;
        Args args;
        const char* expected;
    } rows[] = {
        {"rekindle_exim", {"restart"}, "rekindle_|exim|restart --restart "},
        {"/some/dir/stopexim", {}, "stop|exim|--stop "},
        {"startmysql", {}, "start|mysql|"},
        {"rekindle_base", {"exim", "restart"}, "rekindle_|exim|exim restart --restart "},
        {"rekindle_base", {"--verbose", "exim"}, "rekindle_|exim|--verbose exim "},
        {"rekindle_", {"exim"}, UNNAMED("rekindle_")},
        {"stopexim", {"start", "stop"}, "stop|exim|start stop --start --stop --stop "},
        {"rekindle_exim", {"--restart"}, "rekindle_|exim|--restart "},
        {"rekindle_ex-im", {}, UNNAMED("rekindle_ex-im")},
        {"rekindle_exim\n", {}, UNNAMED("rekindle_exim\\x0a")},
        {"exim", {}, UNNAMED("exim")},
        {"/usr/sbin/rekindle_base_exim", {},
         "refused: rekindle: refusing to run as \"/usr/sbin/rekindle_base_exim\": a name holding \"rekindle_base_\" "
         "names no service; use rekindle_base <service> or rekindle_<service>\n"},
        {"rekindle_base", {"restart"},
         "refused: rekindle: \"restart\" is an action, not a service: name the service (rekindle_base <service> "
         "restart)\n"},
        {"rekindle_base", {}, "refused: rekindle: \"base\" is not a service: name the service (rekindle_base <service>)\n"},
        {"rekindle_base", {"--verbose"}, NO_SERVICE},
        {"rekindle_base", {"", "--status"}, NO_SERVICE},
        {"rekindle_base", {"0", "--status"}, NO_SERVICE},
    };
#undef UNNAMED
#undef NO_SERVICE
    for (const auto& r : rows) {
        const std::string got = name_row(r.program, r.args);
        EXPECT_EQ(got, r.expected) << r.program;
    }
    EXPECT_TRUE(is_help_request({"exim", "--help"}));
    EXPECT_FALSE(is_help_request({"--helpme", "help"}));
}

TEST(RekindleAudit, CleaningKeepsEveryFieldOnOneLine) {
    // The length is passed because a plain literal would end at its first NUL. Of the 14 bytes,
    // the double NUL gives one blank and the last NUL none.
    EXPECT_EQ(clean_audit_text(std::string("perl\0-w\0\0/x y\0", 14)), "perl -w /x y");
    // Carriage return and escape together give one blank. Double quotes turn into single ones,
    // because the audit line puts its fields in double quotes and a quote inside would end the
    // field early.
    EXPECT_EQ(clean_audit_text("  a\nb\r\x1b[2J\"q\" \xc3\xa9t\xc3\xa9\t "), "a b [2J'q' t");
    EXPECT_EQ(clean_audit_text("\n\n"), "");
    const std::string line = format_audit_line("2026-01-01 00:00:00 +0000", clean_audit_text("rekindle_exim"),
                                               clean_audit_text("x\nforged line"), 42, "bash");
    EXPECT_EQ(line,
              "[2026-01-01 00:00:00 +0000] rekindle: program=\"rekindle_exim\" args=\"x forged line\" ppid=42 "
              "parent=\"bash\"\n");
}

// The last mode option after the appends decides. stopexim --check ends as --check --stop, and
// --check restart as --check restart --restart, so neither is a check run; --stop --check is one.
// A refused name such as rekindle_ex-im is none either.
TEST(RekindleAudit, OnlyARealCheckRunSkipsTheLine) {
    struct Row {
        const char* program;
        Args args;
        bool check_run;
    } rows[] = {
        {"rekindle_exim", {"--check"}, true},
        {"rekindle_base", {"exim", "--check"}, true},
        {"rekindle_exim", {"--check", "--systemd-service=exim.service"}, true},
        {"rekindle_exim", {"--stop", "--check"}, true},
        {"stopexim", {"--check"}, false},
        {"rekindle_exim", {"--check", "restart"}, false},
        {"rekindle_exim", {"--check", "--stop"}, false},
        {"rekindle_exim", {"--check", "--hello"}, false},  // may be a custom action
        {"rekindle_exim", {"--checkout"}, false},
        {"rekindle_ex-im", {"--check"}, false},
        {"rekindle_exim", {}, false},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(runs_in_check_mode(r.program, r.args), r.check_run) << r.program << " " << r.args.size();
    }
}

TEST(RekindleAudit, LineIsAppendedWithMode0600WhateverTheUmask) {
    const Velmor::test::ScratchDir dir("rekindle_audit");
    const std::string log = dir / "audit";
    {
        Velmor::Local path(AUDIT_LOG, log);
        // With a umask of 0 nothing is masked off, so the 0600 found below is the mode the writer
        // itself set. The umask belongs to the whole process, hence the restore.
        const mode_t old = ::umask(0);
        write_audit_line("rekindle_exim", {"restart", "a\nb"});
        ::umask(old);
        write_audit_line("rekindle_exim", {"--check"});  // no line
        // Written although --check is given, since the program name adds --stop after it.
        write_audit_line("stopexim", {"--check"});
    }
    struct stat st {};
    ASSERT_EQ(::stat(log.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    // Fatal on a mismatch, because the lines are indexed next. The newline inside the second
    // argument must not start a third line.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("program=\"rekindle_exim\" args=\"restart a b\" ppid="), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("program=\"stopexim\" args=\"--check\""), std::string::npos) << lines[1];
}

TEST(RekindleAudit, MissingLogDirectoryIsSkippedQuietly) {
    Velmor::Local path(AUDIT_LOG, std::string("/nonexistent-rekindle-dir/audit"));
    testing::internal::CaptureStderr();
    write_audit_line("rekindle_exim", {});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The whole command in a child: its status, and its standard output and
// error together on standard error for the death test to read.  Lock and
// audit files go to the fixture's directory.
[[noreturn]] void command_in_child(const std::string& dir, Velmor::ServiceManager::Services::Rkentrytest::Outcome outcome,
                                   Args args) {
    Velmor::ServiceManager::Services::Rkentrytest::outcome = outcome;
    Velmor::Rekindle::Lock::LOCK_BASE = dir + "/lock.";
    AUDIT_LOG = dir + "/audit";
    ::dup2(2, 1);
    std::vector<std::string> words = {"rekindle_rkentrytest"};
    words.insert(words.end(), args.begin(), args.end());
    // argv points into the strings of words, so words must not change from here until entry()
    // returns.
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const int status = entry(static_cast<int>(words.size()), argv.data());
    // _exit() does not flush stdio buffers; without this, buffered output would be missing from
    // the text the patterns are matched against.
    std::fflush(nullptr);
    ::_exit(status);
}

// GoogleTest runs suites whose name ends in DeathTest before the others, so keep the suffix. The
// child's _exit runs no destructors, which leaves the scratch directory for the test process to
// remove.
class RekindleRunDeathTest : public testing::Test {
  protected:
    const std::string& dir() const { return dir_.path(); }

  private:
    Velmor::test::ScratchDir dir_{"rekindle_run"};
};

using Outcome = Velmor::ServiceManager::Services::Rkentrytest::Outcome;
// POSIX extended expressions: "(.|\n)*" spans lines.
#define ANY "(.|\n)*"

TEST_F(RekindleRunDeathTest, ServiceFailureAtVerboseLevelOneIsReportedWith255) {
    // The pattern fixes the order of the report's parts. Status 255 alone would not prove a
    // report, as the unreported failure in the next test ends with it too.
    EXPECT_EXIT(command_in_child(dir(), Outcome::RestartFailed, {"--verbose"}), testing::ExitedWithCode(255),
                "exception of type Velmor::Exception::Services::RestartFailed" ANY "Service Status at Failure" ANY
                "No status information is available from Velmor::ServiceManager::Services::Rkentrytest" ANY
                "Service Error" ANY "The service \"rkentrytest\" failed");
}

TEST_F(RekindleRunDeathTest, ServiceFailureAtVerboseLevelZeroLeavesThroughTheUnhandledExit) {
    // The caret matches only at the start of the whole output, so no report may come before this
    // message.
    EXPECT_EXIT(command_in_child(dir(), Outcome::RestartFailed, {}), testing::ExitedWithCode(255),
                "^rekindle: the service action failed: ");
}

TEST_F(RekindleRunDeathTest, SuccessAtVerboseLevelOneOnlyIsReported) {
    EXPECT_EXIT(command_in_child(dir(), Outcome::Success, {"--verbose"}), testing::ExitedWithCode(0),
                "Service Status" ANY "rkentrytest restarted successfully\\.");
    EXPECT_EXIT(command_in_child(dir(), Outcome::Success, {"--verbose", "--stop"}), testing::ExitedWithCode(0),
                "rkentrytest stopped successfully");
    // "^$" demands that nothing at all was written: --debug does not bring the success report that
    // --verbose does.
    EXPECT_EXIT(command_in_child(dir(), Outcome::Success, {"--debug"}), testing::ExitedWithCode(0), "^$");
}

TEST_F(RekindleRunDeathTest, NotConfiguredIsNoReportedFailure) {
    // Unlike RestartFailed, this exception gets no report even with --verbose: the message is the
    // first thing printed.
    EXPECT_EXIT(command_in_child(dir(), Outcome::NotConfigured, {"--verbose"}), testing::ExitedWithCode(255),
                "^rekindle: the service action failed: ");
    // Adding QUIET_WORD turns the same outcome into status 0 with a note.
    EXPECT_EXIT(command_in_child(dir(), Outcome::NotConfigured, {"--verbose", QUIET_WORD}), testing::ExitedWithCode(0),
                "ignored: --quiet-if-absent");
}

#undef ANY

}  // namespace
}  // namespace scripts::rekindle_base

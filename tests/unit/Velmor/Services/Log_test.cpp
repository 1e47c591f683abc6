/*
 * Checks how log text is collected for a service and shown: the tail of a log, messages filtered
 * by service name, the start-up log and the display of both. The fixture redirects the log
 * directories to a scratch directory, and the tests write logs there and compare the text
 * returned. Messages come newest first, while the start-up log keeps its file order. A mark of the
 * run's start is kept between calls and limits later fetches to lines written after it, so it is
 * cleared before and after each test.
 */
#include "Velmor/Services/Log.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "Velmor/Exception.hpp"
#include "Velmor/Local.hpp"
#include "Velmor/Output/Formatted/Plain.hpp"
#include "Velmor/Services/Log/Display.hpp"
#include "tests/unit/support/FrameFixture.hpp"
#include "tests/unit/support/ScratchDir.hpp"

namespace Velmor::Services::Log {
namespace {

using test::ScratchDir;

class LogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Module state survives from test to test in one process; clearing it on both sides keeps
        // the tests independent of their order.
        _reset_for_tests();
        _forget_run_start();
    }
    void TearDown() override {
        _reset_for_tests();
        _forget_run_start();
    }
    ScratchDir dir_{"services-log"};
    Local<std::string> startup_{STARTUP_LOG_DIR, dir_ / "startup"};
    Local<std::string> logs_{LOG_DIR, dir_ / "log"};
};

// Every line whose number leaves 3 when divided by 7 is followed by an empty one; 1998 is such a
// number, as 7 * 285 + 3, so the tail under test contains an empty line.
std::string numbered_lines(int from, int to) {
    std::string text;
    for (int i = from; i <= to; ++i) text += "line " + std::to_string(i) + (i % 7 == 3 ? "\n\n" : "\n");
    return text;
}

TEST_F(LogTest, ALongLogIsReadFromItsEndNewestFirstWithoutItsCutLine) {
    std::string content = numbered_lines(1, 2000);
    const std::string path = dir_.file("log/big", content);
    ASSERT_GT(content.size(), 8192u);
    std::string text;
    std::vector<ErrorRecord> errors;
    ASSERT_EQ(_read_log(text, {.path = path}, errors), 1);
    // Line 1998 is followed by an empty line, which is not kept.
    EXPECT_EQ(text, "line 2000\nline 1999\nline 1998\nline 1997");

    text.clear();
    const std::string small = dir_.file("log/small", "a\nb\n");
    ASSERT_EQ(_read_log(text, {.path = small}, errors), 1);
    EXPECT_EQ(text, "b\na");
    EXPECT_TRUE(errors.empty());
}

TEST_F(LogTest, EmptyMissingAndNonPlainLogsAreErrorsNotWaits) {
    dir_.file("log/empty", "");
    // Opening a FIFO for reading normally blocks until a writer comes, and none ever does here, so
    // a reader that waited would hang the test.
    ASSERT_EQ(::mkfifo((dir_ / "log/fifo").c_str(), 0600), 0);
    std::string text;
    std::vector<ErrorRecord> errors;
    for (const char* name : {"empty", "missing", "fifo"}) {
        EXPECT_EQ(_read_log(text, {.path = dir_ / "log/" + name}, errors), 0) << name;
    }
    // Has to be an ASSERT, since the lines below index the records. They come in the order of the
    // names above.
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0].op, "read");
    EXPECT_EQ(errors[1].op, "open");
    EXPECT_EQ(errors[2].error, "not a plain file");
    const Result tail = fetch_log_tail(dir_ / "log/fifo", 5);
    EXPECT_FALSE(tail.ok);
    EXPECT_NE(tail.text.find("fifo"), std::string::npos);
}

TEST_F(LogTest, MessagesOfTheServicesComeFromTheSystemLogsAndTheMailLogByItsFileName) {
    dir_.file("log/syslog", "x exim[12]: one\ny other: two\nz dovecot: three\n");
    dir_.file("log/exim_mainlog", "exim mainlog line\n");
    // The mail log's name is its file name (not its first directory), the
    // full path when it lies outside the log directory.
    {
        Local<std::string> system_logs(LOG_DIR, "/var/log");
        EXPECT_EQ(_os_logs_to_check(), "mail.log");
    }
    // The block has ended and the log directory is the scratch one again, so the mail log now lies
    // outside it.
    EXPECT_EQ(logs_to_check().back(), "/var/log/mail.log");
    const Result r = fetch_service_log_messages("exim|dovecot");
    ASSERT_TRUE(r.ok) << r.text;
    // The 32 characters are 16 for the dovecot line, 1 for the line break and 15 for the exim
    // line. What other logs add after them is left open.
    EXPECT_EQ(r.text.substr(0, 32), "z dovecot: three\nx exim[12]: one");
    EXPECT_FALSE(fetch_service_log_messages("bad name").ok);
    // An empty name is accepted, unlike one with a blank in it.
    EXPECT_TRUE(fetch_service_log_messages("").ok);
    Local<std::string> none(LOG_DIR, dir_ / "nothing");
    const Result failed = fetch_service_log_messages("exim");
    EXPECT_FALSE(failed.ok);
    EXPECT_NE(failed.text.find("open"), std::string::npos);
}

// After the mark of the run's start, a log's messages are the lines written
// since: none of an earlier start's, all of a log rotated meanwhile, all of
// a log that did not exist at the mark.
TEST_F(LogTest, MessagesAfterTheRunStartAreThoseOfThisRun) {
    dir_.file("log/syslog", "x exim[1]: an earlier start\n");
    // Taken while the log already holds a line, so the first fetch succeeds with empty text
    // instead of failing.
    mark_run_start("exim", "exim");
    EXPECT_EQ(fetch_service_log_messages("exim", "exim"), (Result{true, ""}));
    // The old line is written again as the beginning, so the log looks as if two lines had been
    // appended.
    dir_.file("log/syslog", "x exim[1]: an earlier start\nx exim[2]: this start\nx exim[2]: up\n");
    EXPECT_EQ(fetch_service_log_messages("exim", "exim"), (Result{true, "x exim[2]: up\nx exim[2]: this start"}));
    // The log now has 19 bytes where it had 28 at the mark, so the marked position no longer
    // applies and the whole content counts.
    dir_.file("log/syslog", "x exim[3]: rotated\n");
    dir_.file("log/exim_mainlog", "exim[4]: a new log\n");
    EXPECT_EQ(fetch_service_log_messages("exim", "exim"), (Result{true, "x exim[3]: rotated\nexim[4]: a new log"}));
    _forget_run_start();
    dir_.file("log/syslog", "x exim[1]: one\n");
    // With the mark forgotten both logs are read without regard to the run, including the line
    // already returned above.
    EXPECT_EQ(fetch_service_log_messages("exim", "exim").text, "x exim[1]: one\nexim[4]: a new log");
}

TEST_F(LogTest, TheStartupLogFileAndItsNoisyServiceCleaning) {
    EXPECT_FALSE(fetch_service_startup_log("velmorsvc").ok);
    dir_.file("startup/velmorsvc.log", "");
    // A file that exists but is empty is a failure too, as if there were no log.
    EXPECT_FALSE(fetch_service_startup_log("velmorsvc").ok);
    dir_.file("startup/velmorsvc.log", "came up\n");
    EXPECT_EQ(fetch_service_startup_log("velmorsvc"), (Result{true, "came up\n"}));
    EXPECT_FALSE(fetch_service_startup_log("../x").ok);

    // A long log: only its tail, from the first whole line in it, and a
    // first line that says how much was left out.
    std::string big;
    for (int i = 0; i < 20000; ++i) big += "line " + std::to_string(i) + "\n";
    dir_.file("startup/velmorsvc.log", big);
    {
        // 30 bytes hold the last two lines of 11 bytes each and 8 bytes of the line before. That
        // remnant is dropped and counted among the bytes left out.
        Local tail_bytes(STARTUP_LOG_READ_BYTES, std::size_t{30});
        const std::string tail = "line 19998\nline 19999\n";  // the cut "line 19997" goes
        EXPECT_EQ(fetch_service_startup_log("velmorsvc"),
                  (Result{true, "(The first " + std::to_string(big.size() - tail.size()) +
                                    " bytes of the start-up log are left out.)\n" + tail}));
    }

    std::string noisy = "Warning: first\n" + std::string(9000, 'x') + "\nreal error\n  Warning: indented\n"
                        "httpd: Warning: named\n[Mon] [warn] bracketed\nlast\n";
    // Copied first, because the cleaning changes its argument in place.
    std::string kept = noisy;
    // Warnings go whether they start the line, are indented, follow a program name or are tagged
    // in brackets; the very long line stays whole.
    _decruft_log_for_service("httpd", noisy);
    EXPECT_EQ(noisy, std::string(9000, 'x') + "\nreal error\nlast\n");
    _decruft_log_for_service("nginx", kept);
    EXPECT_NE(kept.find("Warning"), std::string::npos);
}

TEST_F(LogTest, TheDisplayShowsTheStartupLogThenTheMessages) {
    dir_.file("startup/exim.log", "exim came up\n");
    dir_.file("log/syslog", "host exim[1]: ready\n");
    test::MemoryFd fd;
    auto out = std::make_shared<Output::Formatted::Plain>(Output::Options{.filehandle = fd.fd()});
    Display display({.service = "exim", .output_obj = out});
    // One call writes both sections, each with its text indented by four blanks.
    EXPECT_EQ(display.show_startup_log(), 1);
    EXPECT_EQ(fd.text(),
              "--- Startup Log ---\n    exim came up\n---\n"
              "--- Log Messages ---\n    host exim[1]: ready\n---\n");
    // The first set lacks the output object, the second the service.
    for (auto opts : {Display::Options{.service = "exim"}, Display::Options{.output_obj = out}}) {
        try {
            Display d(opts);
            FAIL() << "built without a required option";
        } catch (const Exception& e) {
            EXPECT_EQ(e.type(), "Params::Missing");
        }
    }
}

}  // namespace
}  // namespace Velmor::Services::Log

/*
 * Runs the logger against files in a scratch directory and reads back the log, the panic log and
 * whatever reaches descriptors 1 and 2. A call to create() with equal arguments hands out a shared
 * logger, so tests that change the log path, or the backtrace or sandbox marker, call fresh()
 * before creating again. Package-wide switches are replaced through Local, and some of them
 * override what a logger was created with. The last tests cover debug records and the notices sent
 * on development installations.
 */
#include "Velmor/Logger.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <stdlib.h>

#include "tests/unit/support/LogFixture.hpp"
#include "Velmor/Carp.hpp"
#include "Velmor/Notify.hpp"
#include "Velmor/detail/Runtime.hpp"

namespace Velmor {
namespace {

using test::contains;
using test::get_file;

class LoggerTest : public test::LogTest {};

TEST_F(LoggerTest, SharedPerArgumentSet) {
    // Loggers left from earlier calls would already have been handed out, and the count checked
    // below would start too high.
    Logger::clear_singleton_stash();
    auto a = Logger::create();
    auto b = Logger::create();
    EXPECT_EQ(a, b);
    // Both pointers name one object, which counts how often it was handed out again after being
    // built.
    EXPECT_EQ(b->cloned(), 1);
    // Both loggers are held at the same time, so different addresses really mean two objects.
    auto c = Logger::create({.no_load_from_cache = true});
    auto d = Logger::create({.no_load_from_cache = true});
    EXPECT_NE(c, d) << "no_load_from_cache always builds";
    EXPECT_NE(Logger::create({.log_pid = true}), a);
    // Opening a file at once contradicts using no files, so the pair is refused at construction.
    EXPECT_THROW(Logger::create({.open_now = true, .use_no_files = true}), PlainError);
}

TEST_F(LoggerTest, FileLineConsoleCopyAndResult) {
    auto logger = Logger::create();
    test::CaptureFd err(2), out(1);
    EXPECT_EQ(logger->warn("disk is warm"), 1);
    std::string line = log_text();
    EXPECT_TRUE(contains(line, "] warn [" + Logger::find_progname() + "] disk is warm\n")) << line;
    EXPECT_EQ(line.front(), '[');
    EXPECT_EQ(err.text(), "") << "standard input is no terminal: no console copy";
    EXPECT_EQ(logger->info("informed"), 1);
    EXPECT_EQ(out.text(), "") << "standard output is no terminal either";
    // A different argument set gives a separate logger. It prints to standard output although that
    // is no terminal.
    auto watched = Logger::create({.use_stdout = true});
    watched->info("shown");
    EXPECT_TRUE(contains(out.text(), "info [" + Logger::find_progname() + "] shown\n"));
    EXPECT_EQ(test::mode_of(dir / "error_log"), 0600u);
}

TEST_F(LoggerTest, OpenNowOpensAtOnceAndSilencesInfo) {
    // use_stdout is set as well, and in the test above that was enough to show the line. The
    // silence here therefore comes from open_now.
    auto logger = Logger::create({.open_now = true, .use_stdout = true});
    EXPECT_TRUE(get_file(dir / "error_log")) << "opened at construction";
    test::CaptureFd out(1);
    logger->info("quiet");
    EXPECT_EQ(out.text(), "");
    EXPECT_TRUE(contains(log_text(), "quiet"));
}

TEST_F(LoggerTest, DisableOutputSilencesEveryConsoleCode) {
    auto logger = Logger::create({.use_stdout = true});
    for (bool disabled : {false, true}) {
        Local off(Logger::DISABLE_OUTPUT, disabled);
        for (int code : {1, 2, 3}) {
            // Capturing anew for each code keeps the output of one round out of the next.
            test::CaptureFd err(2), out(1);
            logger->logger(Logger::Record{.message = "code " + std::to_string(code), .output = code});
            std::string shown = out.text() + err.text();
            EXPECT_EQ(shown.empty(), disabled) << code << ": " << shown;
            if (!disabled) {
                // Code 1 means standard output, 2 standard error and 3 both. For code 3 both
                // conditions hold, so text is expected on each side.
                EXPECT_EQ(!out.text().empty(), code != 2) << code;
                EXPECT_EQ(!err.text().empty(), code != 1) << code;
            }
        }
    }
}

TEST_F(LoggerTest, PidInLogLinesNeverInThePanicLog) {
    auto logger = Logger::create({.log_pid = true});
    test::CaptureFd err(2);
    EXPECT_EQ(logger->panic("the sky"), 1);
    // The brackets matter: the bare digits of a process id might turn up elsewhere in a line, such
    // as in its time.
    const std::string pid = "[" + std::to_string(::getpid()) + "]";
    EXPECT_TRUE(contains(log_text(), pid + " the sky"));
    auto panic = get_file(dir / "panic_log");
    ASSERT_TRUE(panic);
    EXPECT_TRUE(contains(*panic, "panic [")) << *panic;
    EXPECT_TRUE(contains(*panic, "the sky"));
    EXPECT_FALSE(contains(*panic, pid));
    EXPECT_EQ(test::mode_of(dir / "panic_log"), 0600u);
    EXPECT_TRUE(contains(err.text(), "panic [")) << "panic always goes to standard error";
}

TEST_F(LoggerTest, DieWritesThenThrows) {
    auto logger = Logger::create();
    try {
        logger->die("fatal thing");
        ADD_FAILURE() << "die returned";
    } catch (const PlainError& e) {
        EXPECT_TRUE(contains(e.what(), "fatal thing"));
        // The exception names the process id although this logger was created without log_pid.
        EXPECT_TRUE(contains(e.what(), std::to_string(::getpid())));
    }
    EXPECT_TRUE(contains(log_text(), "] die ["));
    EXPECT_TRUE(contains(*get_file(dir / "panic_log"), "fatal thing"));
    // The general entry point throws too when the record asks for it, not just die().
    EXPECT_THROW(logger->logger(Logger::Record{.message = "also", .die = true}), PlainError);
}

TEST_F(LoggerTest, UnopenableLogAndForcedStderrUseStandardError) {
    // The parent directory does not exist, so opening the log must fail. The call still returns 1,
    // because the line reached standard error.
    Local missing(Logger::STD_LOG_FILE, dir / "no/such/dir/log");
    fresh();
    auto logger = Logger::create();
    test::CaptureFd err(2);
    EXPECT_EQ(logger->warn("nowhere to go"), 1);
    EXPECT_EQ(logger->usingstderr(), 1);
    EXPECT_TRUE(contains(err.text(), "] warn [")) << err.text();

    Local to_err(Logger::ALWAYS_OUTPUT_TO_STDERR, true);
    // The log path is usable again, so the switch alone explains why the next line goes to
    // standard error and the file stays empty.
    Local back(Logger::STD_LOG_FILE, dir / "error_log");
    fresh();
    test::CaptureFd err2(2);
    Logger::create()->raw("raw line");
    // raw() writes the text with no time, level or program name in front.
    EXPECT_EQ(err2.text(), "raw line\n");
    EXPECT_EQ(log_text(), "");
}

// A FIFO at the log's path: no hang (a blocking open would wait for a
// reader for good), the line goes to standard error instead.
TEST_F(LoggerTest, FifoAtTheLogsPathIsRefused) {
    ASSERT_EQ(::mkfifo((dir / "fifo_log").c_str(), 0600), 0);
    Local fifo(Logger::STD_LOG_FILE, dir / "fifo_log");
    fresh();
    auto logger = Logger::create();
    test::CaptureFd err(2);
    EXPECT_EQ(logger->warn("not into the FIFO"), 1);
    EXPECT_EQ(logger->usingstderr(), 1);
    EXPECT_TRUE(contains(err.text(), "not into the FIFO")) << err.text();
}

TEST_F(LoggerTest, ConsoleCopyWhenStandardInputIsATerminal) {
    // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
    // process.
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) GTEST_SKIP() << "no pseudo-terminal";
    int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    ::dup2(slave, 0);
    ::close(slave);
    test::CaptureFd err(2);
    Logger::create()->warn("someone watches");
    // Standard error is captured and so is no terminal itself: what counts for the copy is the
    // terminal placed on descriptor 0.
    EXPECT_TRUE(contains(err.text(), "warn [" + Logger::find_progname() + "] someone watches\n"));
    ::close(master);
}

TEST_F(LoggerTest, ProgramNames) {
    struct Case {
        const char* invoked;
        const char* name;
    };
    // The arguments are cut at the first space, then the directory goes, then everything from the
    // first dot: "/usr/local/bin/foo.sh --x" becomes "foo.sh" and then "foo". The directory has to
    // go before the dot is looked for, or "./a.b.c" would leave nothing instead of "a".
    const Case cases[] = {{"/usr/local/bin/foo.sh --x", "foo"},
                          {"rekindle_exim", "rekindle_exim"},
                          {"/usr/local/velmor/libexec/startmysql", "startmysql"},
                          {"./a.b.c", "a"},
                          {"tool with args", "tool"}};
    for (const auto& c : cases) EXPECT_EQ(Logger::progname_of(c.invoked), c.name) << c.invoked;
    EXPECT_FALSE(Logger::find_progname().empty());
}

TEST_F(LoggerTest, BacktraceSwitches) {
    EXPECT_EQ(Logger::create()->get_backtrace(), 0);
    test::put_file(dir / "backtrace_on", "");
    fresh();
    EXPECT_EQ(Logger::_get_backtrace_touchfile(), 1);
    EXPECT_EQ(Logger::create()->get_backtrace(), 1) << "the touch file switches traces on";
    EXPECT_EQ(Logger::create({.backtrace = false})->get_backtrace(), 0) << "the argument beats the touch file";
    {
        // The switch has three states. Set to false it forces traces off, set to true it forces
        // them on, and only when unset do the argument and then the touch file decide.
        Local forced(Logger::ENABLE_BACKTRACE, std::optional<bool>(false));
        EXPECT_EQ(Logger::create()->get_backtrace(), 0) << "the package switch beats everything";
    }
    Local forced(Logger::ENABLE_BACKTRACE, std::optional<bool>(true));
    EXPECT_EQ(Logger::create({.backtrace = false})->get_backtrace(), 1);
    EXPECT_TRUE(contains(Logger::backtrace("where?"), "where?"));
    // With a trace the line carries what the back-trace facility adds.
    std::string extra = Carp::safe_longmess("m").substr(1);
    Logger::create()->warn("traced");
    if (!extra.empty()) {
        EXPECT_GT(log_text().size(), std::string("traced").size() + 40);
    }
}

TEST_F(LoggerTest, DebugRecordsOnlyWhenSwitchedOn) {
    auto logger = Logger::create();
    // A suppressed call returns no record, so a caller must test the result before using it.
    EXPECT_FALSE(logger->debug("hidden"));
    EXPECT_EQ(log_text(), "");
    EXPECT_TRUE(logger->debug("forced", Logger::DebugConfig{.force = true}));
    Debug::level = 1;
    auto numeric = logger->debug(Value(42));
    ASSERT_TRUE(numeric);
    // A plain number goes into the message as it is, while objects and arrays are dumped as JSON;
    // the object's dump also names the calling file and line.
    EXPECT_EQ(numeric->message, "debug: 42");
    auto dump = logger->debug(Value::object({{"pid", 7}, {"name", "exim"}}));
    ASSERT_TRUE(dump);
    EXPECT_TRUE(contains(dump->message, "Logger_test.cpp line "));
    EXPECT_TRUE(contains(dump->message, "\"name\":\"exim\""));
    // A dump is JSON: quotes and line breaks in texts are escaped.
    auto quoted = logger->debug(Value::array({Value("say \"hi\"\nnow")}));
    ASSERT_TRUE(quoted);
    EXPECT_TRUE(contains(quoted->message, R"(["say \"hi\"\nnow"])")) << quoted->message;
    // An empty value still produces a record, with a text that says so.
    auto none = logger->debug(Value());
    EXPECT_TRUE(contains(none->message, "without a message"));
    std::string text = log_text();
    EXPECT_FALSE(contains(text, "hidden"));
    EXPECT_TRUE(contains(text, "] debug [")) << text;
    EXPECT_TRUE(contains(text, "debug: 42"));
}

TEST_F(LoggerTest, DevelopmentInstallationsNotify) {
    auto logger = Logger::create();
    test::CaptureFd err(2), out(1);
    // Without the sandbox marker the same call that throws further down just logs and returns 1.
    EXPECT_EQ(logger->deprecated("old call"), 1) << "a production installation only logs";
    EXPECT_EQ(err.text() + out.text(), "");

    test::put_file(dir / "sandbox", "");
    fresh();
    // Must be declared before the replaced sender, whose function holds a reference to it: locals
    // are destroyed in reverse order, so the list outlives that function.
    std::vector<Notify::NotificationArgs> sent;
    Local transport(Notify::sender,
                    std::function<void(const std::string&, const std::string&, const Notify::NotificationArgs&)>(
                        [&](const std::string&, const std::string&, const Notify::NotificationArgs& a) {
                            sent.push_back(a);
                        }));
    // The notice is sent before the exception leaves, so one entry is in the list although the
    // call threw.
    EXPECT_THROW(Logger::create()->deprecated("old call"), PlainError);
    // Stops the test if nothing was sent, since the next lines read the first element.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].call, "deprecated");
    EXPECT_TRUE(contains(sent[0].attachment.content, "old call"));
    EXPECT_EQ(Logger::create()->invalid("odd"), 1);
    EXPECT_EQ(sent.size(), 1u) << "invalid() notifies only with its marker file";
    test::put_file(dir / "notify_invalid", "");
    Logger::create()->invalid("odd");
    EXPECT_EQ(sent.size(), 2u);

    // An empty function stands for having no transport. It hides the collecting sender until the
    // end of the test.
    Local no_transport(Notify::sender, {});
    test::CaptureFd err2(2);
    Logger::create()->invalid("unsent");
    EXPECT_TRUE(contains(err2.text(), "unsent")) << "without a transport the notice becomes a warning";
}

}  // namespace
}  // namespace Velmor

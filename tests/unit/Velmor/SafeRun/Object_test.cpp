#include "Velmor/SafeRun/Object.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <cstdlib>
#include <sstream>

#include "Velmor/Exception.hpp"
#include "Velmor/IOCallbackWriteLine.hpp"
#include "Velmor/detail/Deadline.hpp"
#include "Velmor/detail/Child.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "tests/unit/support/RunHelper.hpp"
#include "tests/unit/support/ScratchDir.hpp"

namespace Velmor::SafeRun {
namespace {

using test::reaped;
using test::run_helper;

Object run(std::vector<std::string> args, Object::Options o = {}) {
    o.program = run_helper();
    o.args = std::move(args);
    return Object(std::move(o));
}

TEST(SafeRunObject, CapturesMegabytesOnBothStreams) {
    const auto r = run({"out", "5000000", "err", "3000000", "out", "7"});
    EXPECT_EQ(r.CHILD_ERROR(), 0);
    EXPECT_EQ(r.stdout().size(), 5000007u);
    EXPECT_EQ(r.stderr().size(), 3000000u);
    EXPECT_EQ(r.stdout().find_first_not_of('o'), std::string::npos);
    EXPECT_FALSE(r.autopsy());
}

TEST(SafeRunObject, SameLineHandleGetsBothStreamsInOrder) {
    std::vector<std::string> lines;
    IOCallbackWriteLine sink([&](std::string_view l) { lines.emplace_back(l); });
    const auto r = run({"print", "a\n", "eprint", "b\n", "print", "c"}, {.stdout = &sink, .stderr = &sink});
    sink.close();
    EXPECT_EQ(lines, (std::vector<std::string>{"a\n", "b\n", "c"}));
    EXPECT_THROW(r.stdout(), PlainError);
    EXPECT_THROW(r.stderr(), PlainError);
}

TEST(SafeRunObject, TimeOutsStopTheChild) {
    struct Case {
        std::vector<std::string> args;
        std::optional<double> timeout, read_timeout;
        double expect;
    } cases[] = {
        {{"sleep", "30"}, 1, 0, 1},
        {{"tick", "3", "0.2", "sleep", "30"}, 0, 1, 1},
        {{"tick", "100", "0.3"}, 1.5, 1, 1.5},
    };
    for (const auto& c : cases) {
        pid_t pid = 0;
        const double start = detail::monotonic_seconds();
        const auto r = run(c.args, {.timeout = c.timeout, .read_timeout = c.read_timeout,
                                    .after_fork = [&](pid_t p) { pid = p; }});
        EXPECT_LT(detail::monotonic_seconds() - start, 10);
        EXPECT_EQ(r.timed_out(), c.expect);
        EXPECT_TRUE(reaped(pid));
        EXPECT_EQ(r.signal_code(), SIGTERM);
        auto e = r.to_exception();
        ASSERT_TRUE(e);
        EXPECT_EQ(e->type(), "Commands::TimedOut");
        EXPECT_EQ(e->get("pid").to_int(), pid);
        EXPECT_EQ(e->get("timeout").to_number(), c.expect);
        ASSERT_TRUE(r.autopsy());
        EXPECT_NE(r.autopsy()->find("seconds"), std::string::npos);
    }
}

TEST(SafeRunObject, NoLimitsWaitForTheEnd) {
    const auto r = run({"sleep", "0.3", "print", "done"}, {.timeout = 0, .read_timeout = 0});
    EXPECT_EQ(r.timed_out(), 0);
    EXPECT_EQ(r.stdout(), "done");
    EXPECT_THROW(run({}, {.timeout = -1}), PlainError);
}

TEST(SafeRunObject, ExitCodesAndSignals) {
    const auto three = run({"exit", "3"});
    EXPECT_EQ(three.CHILD_ERROR(), 768);
    auto e = three.to_exception();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->type(), "Commands::Failed");
    EXPECT_EQ(e->get("exit_code").to_int(), 3);
    EXPECT_THROW(Object::new_or_die({.program = run_helper(), .args = {"exit", "3"}}), Exception);

    // A program that ran and exited 127 keeps its status.
    const auto real127 = run({"exit", "127"});
    EXPECT_EQ(real127.CHILD_ERROR(), 127 << 8);
    EXPECT_EQ(real127.exec_failed(), 0);

    const auto killed = run({"print", "x", "signal", "9"});
    EXPECT_EQ(killed.signal_code(), 9);
    EXPECT_EQ(killed.signal_name(), "KILL");
    EXPECT_EQ(killed.to_exception()->type(), "Commands::Signalled");
}

class ScratchDir : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = Velmor::test::scratch_template("saferun_test");
        ASSERT_TRUE(::mkdtemp(tmpl.data()));
        dir_ = tmpl;
    }
    void TearDown() override {
        for (const auto& f : files_) ::unlink(f.c_str());
        ::rmdir(dir_.c_str());
    }
    std::string file(const std::string& name, mode_t mode, const std::string& content = "") {
        const std::string path = dir_ + "/" + name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        ::close(fd);
        ::chmod(path.c_str(), mode);
        files_.push_back(path);
        return path;
    }
    std::string dir_;
    std::vector<std::string> files_;
};

using SafeRunStart = ScratchDir;

TEST_F(SafeRunStart, ProgramsThatCannotStartOnBothPaths) {
    const std::string not_exec = file("plain", 0644, "data\n");
    const std::string no_interp = file("noint", 0755, "#!/nonexistent/interpreter\n");
    // No "#!": no shell is asked to run it on either path.
    const std::string marker = dir_ + "/ran";
    const std::string no_program = file("noprog", 0755, "echo ran >" + marker + "\n");
    struct Case {
        std::string program;
        const char* error_text;
        int error;
    } cases[] = {
        {"run_helper_no_such_program_xyz", "No such file", ENOENT},
        {not_exec, "Permission denied", EACCES},
        {no_interp, "No such file", ENOENT},
        {no_program, "Exec format error", ENOEXEC},
    };
    for (const bool fork_path : {false, true}) {
        for (const auto& c : cases) {
            Object::Options o{.program = c.program, .stdin = std::string(100000, 'x')};
            if (fork_path) o.before_exec = [] {};
            const Object r(std::move(o));
            EXPECT_EQ(r.exec_failed(), 1) << c.program << fork_path;
            EXPECT_EQ(r.error_code(), 2);
            EXPECT_EQ(r.exec_error(), c.error);
            EXPECT_EQ(r.child_pid() == 0, !fork_path);
            EXPECT_NE(r.stderr().find("failed to execute"), std::string::npos) << r.stderr();
            EXPECT_NE(r.stderr().find(c.error_text), std::string::npos) << r.stderr();
            // A run that never started names the program and the error, no
            // process and no exit code.
            EXPECT_EQ(r.autopsy(), "“" + c.program + " (with no arguments)” could not be started because of an error: " +
                                       errno_text(c.error));
        }
    }
    EXPECT_FALSE(std::filesystem::exists(marker));
    // A path that names nothing is refused before anything starts.
    try {
        Object r({.program = dir_ + "/missing"});
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.type(), "Commands::NotExecutable");
    }
}

// The caller's code before the exec fails: the child reports it and ends,
// the program never runs, and the run says why.
TEST(SafeRunObject, FailingCodeBeforeTheExecIsAStartFailure) {
    const Object r({.program = run_helper(),
                    .args = {"print", "the program ran"},
                    .before_exec = [] {
                        errno = EPERM;
                        throw PlainError("no way");
                    }});
    EXPECT_EQ(r.exec_failed(), 1);
    EXPECT_EQ(r.exec_error(), EPERM);
    EXPECT_EQ(r.stdout(), "");
    EXPECT_EQ(r.stderr(), "no way\nThe system failed to start “" + run_helper() +
                              "”: the child failed to run the code given to run before the program: " +
                              errno_text(EPERM) + "\n");
}

TEST(SafeRunObject, StartedProgramSeesOnlyItsStandardDescriptors) {
    // A descriptor opened without close-on-exec, as a careless module would.
    const int leak = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leak, 3);
    for (const bool fork_path : {false, true}) {
        Object::Options o{.stdin = std::string("input")};
        if (fork_path) o.before_exec = [] {};
        const auto r = run({"drain", "print", "\n", "fds"}, std::move(o));
        EXPECT_EQ(r.stdout(), "5\n0\n1\n2\n") << fork_path;
    }
    ::close(leak);
}

TEST(SafeRunObject, LargeInputWhileTheChildWrites) {
    const std::string big(4 << 20, 'i');
    const auto drained = run({"drain"}, {.stdin = big});
    EXPECT_EQ(drained.stdout(), std::to_string(big.size()));
    // The child writes as it reads: input and output must flow together.
    const auto copied = run({"cat"}, {.stdin = big});
    EXPECT_EQ(copied.stdout().size(), big.size());
    std::istringstream stream(big);
    const auto streamed = run({"drain"}, {.stdin = static_cast<std::istream*>(&stream)});
    EXPECT_EQ(streamed.stdout(), std::to_string(big.size()));
}

TEST(SafeRunObject, InputWriteFailureLeavesNoChild) {
    pid_t pid = 0;
    try {
        run({"close-in", "sleep", "30"}, {.stdin = std::string(4 << 20, 'i'), .after_fork = [&](pid_t p) { pid = p; }});
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.type(), "Commands::InputWriteFailed");
        EXPECT_EQ(e.get("error").to_int(), EPIPE);
    }
    EXPECT_TRUE(reaped(pid));

    // The caller's own writer meets the closed input as an error, and this
    // process lives on.
    int write_error = 0;
    const std::function<void(int)> writer = [&](int fd) {
        const std::string block(1 << 16, 'w');
        for (int i = 0; i < 64 && write_error == 0; ++i) {
            if (::write(fd, block.data(), block.size()) < 0) write_error = errno;
        }
    };
    const auto r = run({"close-in", "exit", "5"}, {.stdin = writer});
    EXPECT_EQ(write_error, EPIPE);
    EXPECT_EQ(r.error_code(), 5);
}

TEST(SafeRunObject, ReducedEnvironment) {
    ::setenv("SAFERUN_TEST_SECRET", "s3cret", 1);
    ::unsetenv("TMP");
    for (const bool fork_path : {false, true}) {
        Object::Options o{.user = "someone", .homedir = "/home/someone"};
        if (fork_path) o.before_exec = [] {};
        const auto r = run({"envall"}, std::move(o));
        const std::string env = r.stdout();
        EXPECT_EQ(env.find("SAFERUN_TEST_SECRET"), std::string::npos) << fork_path;
        EXPECT_NE(env.find("HOME=/home/someone\n"), std::string::npos) << env;
        EXPECT_NE(env.find("USER=someone\n"), std::string::npos);
        EXPECT_NE(env.find("TMP=/home/someone/tmp\n"), std::string::npos);
        EXPECT_NE(env.find("TEMP=/home/someone/tmp\n"), std::string::npos);
    }
    const auto kept = run({"env", "SAFERUN_TEST_SECRET"}, {.keep_env = true});
    EXPECT_EQ(kept.stdout(), "s3cret");
    ::unsetenv("SAFERUN_TEST_SECRET");
}

TEST_F(SafeRunStart, DescriptorTargetsNeedNoReader) {
    const std::string out = file("out", 0600);
    const int fd = ::open(out.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Both streams go to the file: no reader runs, so no time-out applies.
    const auto r = run({"sleep", "0.3", "print", "to file", "eprint", " err"},
                       {.timeout = 0.01, .stdout = Fd{fd}, .stderr = Fd{fd}});
    ::close(fd);
    EXPECT_EQ(r.timed_out(), 0);
    EXPECT_EQ(r.CHILD_ERROR(), 0);
    EXPECT_THROW(r.stdout(), PlainError);
    const int in = ::open(out.c_str(), O_RDONLY | O_CLOEXEC);
    const auto cat = run({"cat"}, {.stdin = Fd{in}});
    ::close(in);
    EXPECT_EQ(cat.stdout(), "to file err");
}

TEST(SafeRunObject, ChildClosingItsPipesEarlyIsStillWaitedFor) {
    const auto r = run({"print", "early", "close-out", "close-err", "sleep", "0.3", "exit", "4"}, {.timeout = 5});
    EXPECT_EQ(r.timed_out(), 0);
    EXPECT_EQ(r.stdout(), "early");
    EXPECT_EQ(r.error_code(), 4);
}

int open_descriptors() {
    int n = 0;
    for (int fd = 0; fd < 1024; ++fd) n += ::fcntl(fd, F_GETFD) >= 0 ? 1 : 0;
    return n;
}

TEST(SafeRunObject, NoDescriptorOutlivesARun) {
    const int before = open_descriptors();
    (void)run({"out", "100000", "err", "100000"});
    (void)run({"sleep", "5"}, {.timeout = 0.2});
    (void)Object({.program = "run_helper_no_such_program_xyz", .stdin = std::string("x")});
    (void)Object({.program = "run_helper_no_such_program_xyz", .before_exec = [] {}});
    EXPECT_THROW(run({"close-in", "sleep", "5"}, {.stdin = std::string(1 << 20, 'i')}), Exception);
    EXPECT_EQ(open_descriptors(), before);
}

TEST(SafeRunObject, TermStopsTheChildAndEndsWith143) {
    ASSERT_TRUE(detail::install_term_handler());
    pid_t pid = 0;
    try {
        run({"sleep", "30"}, {.after_fork = [&](pid_t p) {
                                 pid = p;
                                 ::kill(::getpid(), SIGTERM);
                             }});
        FAIL();
    } catch (const ExitRequest& e) {
        EXPECT_EQ(e.status, 143);
    }
    detail::_term_received = 0;
    EXPECT_TRUE(reaped(pid));
}

}  // namespace
}  // namespace Velmor::SafeRun

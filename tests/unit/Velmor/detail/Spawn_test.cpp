// The spawner: what a started program gets, and starts that fail.
#include "Velmor/detail/Spawn.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <string_view>

#include "Velmor/detail/Io.hpp"
#include "Velmor/detail/UniqueFd.hpp"
#include "tests/unit/support/RunHelper.hpp"
#include "tests/unit/support/ScratchDir.hpp"

namespace Velmor::detail {
namespace {

struct Ran {
    std::string out;
    int status = -1;
};

// Runs argv with its standard output on a pipe; standard input and error
// stay this process's.
Ran run(const std::string& program, const std::vector<std::string>& argv,
        const std::vector<std::string>* env = nullptr) {
    Pipe pipe;
    EXPECT_TRUE(make_pipe(pipe));
    const SpawnResult started = spawn(program, argv, -1, pipe.write.get(), -1, env);
    pipe.write.reset();
    Ran ran;
    EXPECT_GT(started.pid, 0) << program << ": " << started.error;
    if (started.pid <= 0) return ran;
    EXPECT_TRUE(read_to_end(pipe.read.get(), ran.out).ok());
    EXPECT_EQ(::waitpid(started.pid, &ran.status, 0), started.pid);
    return ran;
}

// Only descriptors 0 to 2 reach the program, whatever this process holds
// open without close-on-exec (the pipe's write end included).
TEST(Spawn, ProgramSeesOnlyItsStandardDescriptors) {
    const UniqueFd leaky(::open("/dev/null", O_RDONLY));
    ASSERT_TRUE(leaky);
    ASSERT_GT(leaky.get(), 2);
    const auto ran = run(test::run_helper(), {"run_helper", "fds"});
    EXPECT_EQ(ran.out, "0\n1\n2\n");
    EXPECT_TRUE(WIFEXITED(ran.status) && WEXITSTATUS(ran.status) == 0);
}

// A blocked or ignored signal of this process is neither for the program;
// a bare name is found along PATH.
TEST(Spawn, ProgramGetsAnEmptyMaskAndDefaultDispositions) {
    sigset_t block, old_mask;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    ASSERT_EQ(::sigprocmask(SIG_BLOCK, &block, &old_mask), 0);
    struct sigaction ignore {}, old_action {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGUSR2, &ignore, &old_action), 0);
    const auto ran = run("grep", {"grep", "-E", "^Sig(Blk|Ign):", "/proc/self/status"});
    ::sigaction(SIGUSR2, &old_action, nullptr);
    ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    // The C library keeps two signals of its own (32, 33) out of every
    // program's reach: only the ordinary ones are looked at.
    const auto mask_of = [&](std::string_view name) {
        const auto at = ran.out.find(name);
        return at == std::string::npos ? ~0ULL : std::stoull(ran.out.substr(at + name.size()), nullptr, 16);
    };
    EXPECT_EQ(mask_of("SigBlk:\t"), 0u) << ran.out;
    EXPECT_EQ(mask_of("SigIgn:\t") & 0x7fffffffULL, 0u) << ran.out;
}

TEST(Spawn, GivenEnvironmentIsTheWholeEnvironment) {
    const std::vector<std::string> env = {"ONLY=this"};
    EXPECT_EQ(run(test::run_helper(), {"run_helper", "envall"}, &env).out, "ONLY=this\n");
}

// A start that cannot happen is an error number, and no child.
TEST(Spawn, FailedStartsAreErrorsNotChildren) {
    test::ScratchDir dir("velmor_spawn");
    const std::string plain = dir.file("not-executable", "#!/bin/sh\n");
    ::chmod(plain.c_str(), 0644);
    const std::string no_interpreter = dir.file("no-interpreter", "#!/nonexistent/interpreter\n");
    ::chmod(no_interpreter.c_str(), 0755);
    const struct {
        std::string program;
        int error;
    } cases[] = {{dir / "missing", ENOENT}, {"velmor-no-such-program-anywhere", ENOENT},
                 {plain, EACCES},           {no_interpreter, ENOENT}};
    for (const auto& c : cases) {
        const SpawnResult r = spawn(c.program, {c.program}, -1, -1, -1, nullptr);
        EXPECT_EQ(r.pid, 0) << c.program;
        EXPECT_EQ(r.error, c.error) << c.program;
    }
}

// The child side of a forked start gives the program what the spawner
// gives it: only its streams (and the one descriptor kept), an empty
// signal mask, default dispositions.
Ran forked_start(const std::vector<std::string>& argv, int keep) {
    Pipe pipe;
    EXPECT_TRUE(make_pipe(pipe));
    const pid_t child = ::fork();
    if (child == 0) {
        sigset_t block;
        sigemptyset(&block);
        sigaddset(&block, SIGUSR1);
        ::sigprocmask(SIG_BLOCK, &block, nullptr);
        ::signal(SIGUSR2, SIG_IGN);
        if (prepare_exec(-1, pipe.write.get(), -1, mark_close_on_exec_above_2, keep) != 0) ::_exit(90);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(91);
    }
    pipe.write.reset();
    Ran ran;
    EXPECT_TRUE(read_to_end(pipe.read.get(), ran.out).ok());
    EXPECT_EQ(::waitpid(child, &ran.status, 0), child);
    return ran;
}

TEST(Spawn, ForkedStartsGetWhatTheSpawnerGives) {
    const UniqueFd leaky(::open("/dev/null", O_RDONLY));
    const UniqueFd kept(::open("/dev/null", O_RDONLY));
    ASSERT_TRUE(leaky && kept);
    EXPECT_EQ(forked_start({test::run_helper(), "fds"}, -1).out, "0\n1\n2\n");
    EXPECT_EQ(forked_start({test::run_helper(), "fds"}, kept.get()).out, "0\n1\n2\n" + std::to_string(kept.get()) + "\n");
    const auto signals = forked_start({"grep", "-E", "^Sig(Blk|Ign):", "/proc/self/status"}, -1);
    EXPECT_NE(signals.out.find("SigBlk:\t0000000000000000\n"), std::string::npos) << signals.out;
    const auto ignored = signals.out.find("SigIgn:\t");
    ASSERT_NE(ignored, std::string::npos);
    EXPECT_EQ(std::stoull(signals.out.substr(ignored + 8), nullptr, 16) & 0x7fffffffULL, 0u) << signals.out;
}

}  // namespace
}  // namespace Velmor::detail

/*
 * Drives the init-script back-end with real shell scripts and real sleeping processes, checking
 * both what its calls return and which processes survive. A Base object carries the service's
 * settings, such as the PID file, the expected executable and the owner, and is passed to each
 * call on an Initd value, which holds the script path. With an empty script path, a stop works
 * from the PID file and the doomed rules instead. The cases that could hang or signal the test
 * itself run in child processes.
 */
#include "Velmor/ServiceManager/Manager/Initd.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <vector>

#include "Velmor/Local.hpp"
#include "Velmor/Rekindle/Lock.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/ServiceManager/Base.hpp"
#include "Velmor/Services/Log.hpp"
#include "tests/unit/support/ProcFixture.hpp"
#include "tests/unit/support/ScratchDir.hpp"
#include "tests/unit/support/Sleepers.hpp"

namespace Velmor::ServiceManager::Manager {
namespace {

using test::ScratchDir;

// dir_ is declared first because the log and lock overrides below build their paths from it.
class InitdBackendTest : public ::testing::Test {
  protected:
    // An init script that logs its verb and exits with the code in `codes`.
    std::string script(const std::string& body) {
        // The echo runs before the body, so the log records the verb even when the body fails or
        // kills the shell.
        const std::string path = dir_.file("initd/velmorsvc", "#!/bin/sh\necho \"verb $1\"\n" + body + "\n");
        ::chmod(path.c_str(), 0755);
        return path;
    }
    // One object per service name: each holds that service's run lock.
    std::unique_ptr<Base> object(Options extra = {}, const std::string& name = "velmorsvc") {
        // Every object gets its service name here, so callers pass just the options that matter to
        // their case.
        extra.insert(extra.begin(), {"service", name});
        return Base::construct(extra);
    }
    std::string startup_log() { return ScratchDir::slurp(Services::Log::startup_log_path("velmorsvc")); }
    pid_t child(bool ignore_term = false) { return sleepers_.start(ignore_term); }
    static bool alive(pid_t pid) { return test::Sleepers::alive(pid); }

    ScratchDir dir_{"initd-backend"};
    Local<std::string> logs_{Services::Log::STARTUP_LOG_DIR, dir_ / "logs"};
    Local<std::string> lock_{Rekindle::Lock::LOCK_BASE, dir_ / "lock."};
    // Keeps the test with a process that ignores SIGTERM short, since a stop waits this long
    // before it gives up.
    Local<double> wait_{Initd::PIDFILE_STOP_WAIT, 0.6};
    test::Sleepers sleepers_;
};

TEST_F(InitdBackendTest, StartRestartAndReloadRunTheScriptAndWipeTheLog) {
    auto obj = object();
    Initd backend({.service = "velmorsvc", .init_script = script("exit 0")});
    EXPECT_TRUE(backend.start(*obj));
    // The log holds just the latest verb after start, restart and reload, since each wipes it
    // first. The stop at the end appends instead, leaving "verb reload" and "verb stop" together.
    EXPECT_EQ(startup_log(), "verb start\n");
    EXPECT_EQ(backend.restart(*obj), true);
    EXPECT_EQ(startup_log(), "verb restart\n");
    EXPECT_TRUE(is_true(*backend.reload(*obj)));
    EXPECT_EQ(startup_log(), "verb reload\n");
    EXPECT_EQ(backend.stop(*obj).to_int(), 1);
    EXPECT_EQ(startup_log(), "verb reload\nverb stop\n");
}

TEST_F(InitdBackendTest, AFailingOrMissingProgramIsAFailedStart) {
    auto obj = object();
    Initd failing({.service = "velmorsvc", .init_script = script("exit 3")});
    EXPECT_FALSE(failing.start(*obj));
    // ec() holds a wait status and not a bare exit code: exit 3 is stored in the high byte, 3 << 8
    // = 768.
    EXPECT_EQ(failing.ec(), 3 << 8);
    EXPECT_EQ(failing.restart(*obj), false);
    EXPECT_FALSE(is_true(*failing.reload(*obj)));

    // The shell kills itself, so there is no exit code at all; that must count as a failed start
    // too.
    Initd crashing({.service = "velmorsvc", .init_script = script("kill -KILL $$")});
    EXPECT_FALSE(crashing.start(*obj));

    // A second service name is needed because obj still holds the run lock of velmorsvc.
    auto binary_obj = object({{"service_binary", dir_ / "missing"}}, "velmorsvc2");
    Initd missing({.service = "velmorsvc", .init_script = ""});
    EXPECT_FALSE(missing.start(*binary_obj));
    // With no script the start turns to service_binary, which does not exist; 512 is exit code 2
    // in the high byte.
    EXPECT_EQ(missing.ec(), 512);
    // No script: a reload has nothing to do and succeeds.
    EXPECT_TRUE(is_true(*missing.reload(*binary_obj)));
    // The successful reload clears the 512 left by the failed start.
    EXPECT_FALSE(missing.ec());
}

TEST_F(InitdBackendTest, StopSignalsTheProcessOfThePidFile) {
    const pid_t pid = child();
    const std::string pidfile = dir_.file("svc.pid", std::to_string(pid) + "\n");
    // pid_exe is a pattern matched against the process's executable, so a path ending in /sleep
    // qualifies.
    auto obj = object({{"pidfile", pidfile}, {"pid_exe", "/sleep$"}});
    Initd backend({.service = "velmorsvc", .init_script = ""});
    EXPECT_EQ(backend.stop(*obj).to_int(), 1);
    EXPECT_FALSE(alive(pid));
}

TEST_F(InitdBackendTest, StopLeavesAProcessRunningAnotherExecutableOrIgnoringTerm) {
    const pid_t other = child();
    auto obj = object({{"pidfile", dir_.file("svc.pid", std::to_string(other))}, {"pid_exe", "/velmor-daemon$"}});
    Initd backend({.service = "velmorsvc", .init_script = ""});
    backend.stop(*obj);
    // The PID is valid and alive, but its executable does not match pid_exe, so it gets no signal.
    EXPECT_TRUE(alive(other));

    const pid_t stubborn = child(true);
    auto obj2 = object({{"pidfile", dir_.file("svc2.pid", std::to_string(stubborn))}}, "velmorsvc2");
    backend.stop(*obj2);  // gives up after PIDFILE_STOP_WAIT
    // A process that ignores SIGTERM outlives the wait; the stop does not go on to kill it by
    // force.
    EXPECT_TRUE(alive(stubborn));
}

TEST_F(InitdBackendTest, WithoutPidExeOnlyTheOwnersProcessOlderThanTheFileIsSignalled) {
    struct Case {
        const char* owner;
        bool old_file;  // the file was written long before the process started
        bool signalled;
    };
    // The children run as root. Case one matches the owner and is signalled; "nobody" does not
    // match; the hour-old file predates the process, so its PID must have been reused; an empty
    // owner turns the owner check off.
    const Case cases[] = {{"root", false, true}, {"nobody", false, false}, {"root", true, false}, {"", false, true}};
    int n = 0;
    for (const auto& c : cases) {
        const pid_t pid = child();
        const std::string pidfile = dir_.file("svc" + std::to_string(n) + ".pid", std::to_string(pid) + "\n");
        if (c.old_file) {
            const timespec hour_ago[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, pidfile.c_str(), hour_ago, 0), 0);
        }
        // The counter goes up here, after the file name has used it, so each case gets its own PID
        // file and its own service lock.
        auto obj = object({{"pidfile", pidfile}, {"processowner", c.owner}}, "velmorsvc" + std::to_string(n++));
        Initd backend({.service = "velmorsvc", .init_script = ""});
        backend.stop(*obj);
        EXPECT_EQ(!alive(pid), c.signalled) << "owner " << c.owner << (c.old_file ? ", old file" : "");
    }
}

TEST_F(InitdBackendTest, AStaleOrForeignPidFileLeavesTheStopToTheDoomedRules) {
    // Not "stopped by the PID file": the service's leftovers still go.
    struct Case {
        const char* what;
        bool stale;
        const char* pid_exe;
    };
    // All three PID files fail to lead to the service: two name a dead process, one a live process
    // with the wrong executable.
    const Case cases[] = {{"stale, pid_exe set", true, "/sleep$"},
                          {"another executable", false, "/velmor-daemon$"},
                          {"stale, no pid_exe", true, ""}};
    int n = 0;
    for (const auto& c : cases) {
        test::Helpers leftovers;
        const pid_t leftover = leftovers.start();
        pid_t named = 0;
        if (c.stale) {
            std::fflush(nullptr);
            named = ::fork();
            // Exits at once and is reaped below, which leaves a PID that no longer belongs to a
            // process.
            if (named == 0) ::_exit(0);
            ::waitpid(named, nullptr, 0);
        } else {
            named = child();
        }
        auto obj = object({{"pidfile", dir_.file("svc" + std::to_string(n) + ".pid", std::to_string(named) + "\n")},
                           {"pid_exe", c.pid_exe},
                           {"doomed_rules", Value::array({leftovers.name()})}},
                          "velmorsvc" + std::to_string(n));
        ++n;
        Initd backend({.service = "velmorsvc", .init_script = ""});
        backend.stop(*obj);
        // The leftover matches the doomed rule by name and must be gone in every case, which shows
        // that the stop carried on past the unusable PID file.
        EXPECT_FALSE(test::exists(leftover)) << c.what;
        if (!c.stale) {
            EXPECT_TRUE(alive(named)) << c.what;
        }
    }
}

TEST_F(InitdBackendTest, AFifoAtThePidFileNeverHangsTheStop) {
    const std::string fifo = dir_ / "svc.pid";
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto obj = object({{"pidfile", fifo}});
    std::fflush(nullptr);
    // The stop runs in a child so that a hang can be ended from outside.
    const pid_t runner = ::fork();
    if (runner == 0) {
        Initd backend({.service = "velmorsvc", .init_script = ""});
        ::_exit(backend.stop(*obj).to_int() == 1 ? 0 : 1);
    }
    int status = -1;
    // Polls for up to about five seconds, 500 times 10 ms. waitpid leaves status at -1 until the
    // child is reaped, so -1 afterwards means it is still running.
    for (int i = 0; i < 500 && ::waitpid(runner, &status, WNOHANG) == 0; ++i) ::usleep(10000);
    if (status == -1) {
        ::kill(runner, SIGKILL);
        ::waitpid(runner, nullptr, 0);
        FAIL() << "the stop hung on the FIFO";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The look before a stop does not hang either, and sees no process.
    EXPECT_FALSE(Initd({.service = "velmorsvc", .init_script = ""}).main_process(*obj));
}

// Global because a signal handler receives no argument of its own. The handler calls just write,
// which is allowed in a signal handler.
int noted_fd = -1;
void note_signal(int) { (void)!::write(noted_fd, "!", 1); }

// The command itself, its parent, init, process groups, every process and
// junk: nothing is signalled.  In a private PID namespace, where the only
// processes are the test's own and each of them notes a signal it receives.
TEST_F(InitdBackendTest, APidFileNamingNoSafeProcessIsNeverSignalled) {
    const int rc = test::in_pid_namespace([this] {
        int fds[2];
        // Non-blocking, so the final read returns at once when no signal arrived, and the handler
        // cannot stall on a full pipe.
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return 2;
        noted_fd = fds[1];
        struct sigaction sa {};
        sa.sa_handler = note_signal;
        // Installed before the forks, so the processes created below inherit the handler and
        // report into the same pipe.
        for (const int sig : {SIGTERM, SIGHUP, SIGINT, SIGUSR1}) ::sigaction(sig, &sa, nullptr);
        const pid_t bystander = test::fork_sleeper();  // in the command's process group
        // The stops run in a child of their own, so that its parent PID is a process of this test
        // that can note a signal.
        const int code = test::run_in_child([&] {
            const std::string contents[] = {std::to_string(::getpid()), std::to_string(::getppid()), "1", "0", "-1",
                                            "-" + std::to_string(bystander), "12abc", "abc", "", " \t"};
            for (const auto& content : contents) {
                auto obj = object({{"pidfile", dir_.file("svc.pid", content + "\n")}});
                Initd backend({.service = "velmorsvc", .init_script = ""});
                if (backend.stop(*obj).to_int() != 1) return 10;
            }
            return 0;
        });
        ::kill(bystander, SIGKILL);
        ::waitpid(bystander, nullptr, 0);
        char c;
        // One byte is enough: any signal noted by any process here fails the test, whatever the
        // stops returned.
        if (::read(fds[0], &c, 1) == 1) return 20;  // some process of ours was signalled
        return code;
    });
    if (rc == 77) GTEST_SKIP() << "no PID namespace";
    EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace Velmor::ServiceManager::Manager

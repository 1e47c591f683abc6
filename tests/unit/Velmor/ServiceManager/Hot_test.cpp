// The graceful restart on real processes, real PID files and inotify.  Each
// case runs in a child that is the first process of new PID and mount
// namespaces with a private /proc: a wrong signal could only reach the
// test's own processes.
#include "Velmor/ServiceManager/Hot.hpp"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>

#include "Velmor/Local.hpp"
#include "Velmor/Logger.hpp"
#include "Velmor/Rekindle.hpp"
#include "tests/unit/support/ScratchDir.hpp"

namespace Velmor::ServiceManager {
namespace {

std::string daemon_path() {
    const char* dir = std::getenv("VELMOR_TEST_BINARY_DIR");
    return std::string(dir ? dir : ".") + "/tests/fixtures/rk_daemon";
}

// Runs body as PID 1 of new PID and mount namespaces; its exit code.
int isolated(const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t outer = ::fork();
    if (outer == 0) {
        if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0) ::_exit(90);
        const pid_t inner = ::fork();
        if (inner == 0) {
            if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(91);
            if (::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) ::_exit(92);
            int code = 99;
            try {
                code = body();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "isolated: %s\n", e.what());
            }
            ::_exit(code);
        }
        int status = 0;
        ::waitpid(inner, &status, 0);
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 98);
    }
    int status = 0;
    ::waitpid(outer, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 97;
}

pid_t spawn(const std::vector<std::string>& words) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const auto& w : words) argv.push_back(const_cast<char*>(w.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

bool wait_for_file(const std::string& path) {
    for (int i = 0; i < 200; ++i) {
        struct stat st;
        if (::stat(path.c_str(), &st) == 0 && st.st_size > 0) return true;
        ::usleep(10000);
    }
    return false;
}

// Alive and not a zombie: our children are reaped only by us.
bool alive(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) == 0; }

void write_file(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

class HotTest : public ::testing::Test {
  protected:
    std::unique_ptr<Hot> make(Options more = {}) {
        more.insert(more.begin(), {"pidfile", Value(pidfile_)});
        more.insert(more.begin(), {"service", Value("velmor-test-hot")});
        return std::make_unique<Hot>(more);
    }
    Velmor::test::ScratchDir scratch_{"svc-hot"};
    const std::string pidfile_ = scratch_ / "hot.pid";
    Local<std::vector<std::string>> argv_{Rekindle::ARGV, std::vector<std::string>{}};
    Local<std::string> log_{Logger::STD_LOG_FILE, scratch_ / "error_log"};
    Local<bool> quiet_{Logger::DISABLE_OUTPUT, true};
};

TEST_F(HotTest, ARewrittenPidFileWithinTheSameSecondIsSeen) {
    EXPECT_EQ(isolated([this] {
                  const pid_t d = spawn({daemon_path(), "--pidfile=" + pidfile_, "--usr1=rewrite"});
                  if (!wait_for_file(pidfile_)) return 1;
                  auto obj = make({{"pid_exe", Value("/rk_daemon$")}});
                  if (obj->restart_gracefully() != true) return 2;
                  if (!alive(d)) return 3;  // the same process, restarted in place
                  ::kill(d, SIGTERM);
                  ::waitpid(d, nullptr, 0);
                  return 0;
              }),
              0);
}

// A rewrite that keeps the second of the time stamp: a new time within it,
// or a new file renamed into place with the very same time.
TEST_F(HotTest, ARewriteThatKeepsTheSecondIsSeen) {
    Local passes(Hot::GRACEFUL_PASSES, 40);  // one second
    const std::string pf = pidfile_;
    const std::string rewrites[] = {
        "touch -d @$T.5 " + pf,
        "echo $$ > " + pf + ".new; touch -d @$T " + pf + ".new; mv " + pf + ".new " + pf,
    };
    for (const auto& rewrite : rewrites) {
        EXPECT_EQ(isolated([&] {
                      const long t = static_cast<long>(std::time(nullptr));
                      const std::string script = "T=" + std::to_string(t) + "; trap '" + rewrite + "' USR1; echo $$ > " +
                                                 pf + "; while :; do sleep 0.05; done";
                      const pid_t d = spawn({"/bin/bash", "-c", script});
                      if (!wait_for_file(pf)) return 1;
                      const timespec stamp[2] = {{t, 0}, {t, 0}};
                      if (::utimensat(AT_FDCWD, pf.c_str(), stamp, 0) != 0) return 2;
                      // Into the next second: the time stamp is left as it is.
                      while (std::time(nullptr) == t) ::usleep(10000);
                      const auto result = make()->restart_gracefully();
                      ::kill(d, SIGKILL);
                      ::waitpid(d, nullptr, 0);
                      return result == true ? 0 : 3;
                  }),
                  0)
            << rewrite;
    }
}

TEST_F(HotTest, NoSignalUnlessThePidFileNamesTheServicesOwnProcess) {
    EXPECT_EQ(isolated([this] {
                  // SIGUSR1 would end sleep: a signal sent is a process gone.
                  const pid_t victim = spawn({"/bin/sleep", "30"});
                  ::usleep(100000);
                  const std::string texts[] = {"-1\n", " 0\n", "0\n", "1\n", "abc\n", "", "99999999999999\n"};
                  for (const auto& t : texts) {
                      write_file(pidfile_, t);
                      if (make()->restart_gracefully() != false || !alive(victim)) return 10;
                  }
                  // The victim's own PID in a file older than the victim: a
                  // stale file, a recycled PID.
                  write_file(pidfile_, std::to_string(victim) + "\n");
                  const utimbuf old{std::time(nullptr) - 3600, std::time(nullptr) - 3600};
                  ::utime(pidfile_.c_str(), &old);
                  if (make()->restart_gracefully() != false || !alive(victim)) return 11;
                  // Fresh file, but not the service's executable.
                  write_file(pidfile_, std::to_string(victim) + "\n");
                  if (make({{"pid_exe", Value("/rk_daemon$")}})->restart_gracefully() != false || !alive(victim))
                      return 12;
                  // Turned off: nothing sent either.
                  if (make({{"is_graceful_restart_enabled", Value(0)}})->restart_gracefully() != false ||
                      !alive(victim))
                      return 13;
                  // A link in place of the PID file is not followed.
                  const std::string real = pidfile_ + ".real";
                  write_file(real, std::to_string(victim) + "\n");
                  std::remove(pidfile_.c_str());
                  if (::symlink(real.c_str(), pidfile_.c_str()) != 0) return 14;
                  if (make()->restart_gracefully() != false || !alive(victim)) return 15;
                  ::kill(victim, SIGKILL);
                  ::waitpid(victim, nullptr, 0);
                  return 0;
              }),
              0);
}

TEST_F(HotTest, ADaemonThatRecreatesItsFileLaterIsStillSeen) {
    // It removes the file at once and writes it again half a second later:
    // the first event must not end the wait.
    EXPECT_EQ(isolated([this] {
                  const std::string script = "trap 'rm -f " + pidfile_ + "; sleep 0.5; echo $$ > " + pidfile_ +
                                             "' USR1; echo $$ > " + pidfile_ + "; while :; do sleep 0.05; done";
                  const pid_t d = spawn({"/bin/bash", "-c", script});
                  if (!wait_for_file(pidfile_)) return 1;
                  if (make()->restart_gracefully() != true) return 2;
                  ::kill(d, SIGKILL);
                  ::waitpid(d, nullptr, 0);
                  return 0;
              }),
              0);
}

TEST_F(HotTest, ADaemonThatIgnoresTheSignalGivesUpAfterTheLimit) {
    Local passes(Hot::GRACEFUL_PASSES, 40);  // one second
    EXPECT_EQ(isolated([this] {
                  const pid_t d = spawn({daemon_path(), "--pidfile=" + pidfile_, "--usr1=ignore"});
                  if (!wait_for_file(pidfile_)) return 1;
                  const auto start = std::chrono::steady_clock::now();
                  if (make()->restart_gracefully() != false) return 2;
                  // The bound is time, not passes cut short by events.
                  if (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(900)) return 3;
                  ::kill(d, SIGTERM);
                  ::waitpid(d, nullptr, 0);
                  return 0;
              }),
              0);
}

}  // namespace
}  // namespace Velmor::ServiceManager

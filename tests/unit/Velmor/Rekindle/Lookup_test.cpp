#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Velmor/Exception.hpp"
#include "Velmor/Local.hpp"
#include "Velmor/Rekindle.hpp"
#include "Velmor/Rekindle/Initd.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "tests/unit/support/ScratchDir.hpp"
#include "tests/unit/support/ProcFixture.hpp"
#include "tests/unit/support/Sleepers.hpp"

namespace Velmor::Rekindle {
namespace {

using test::ScratchDir;

class InitScriptLookupTest : public ::testing::Test {
  protected:
    void script(const std::string& name, mode_t mode = 0755) {
        const std::string path = dir_.file(name, "#!/bin/sh\nexit 0\n");
        ::chmod(path.c_str(), mode);
    }
    ScratchDir dir_{"initd-lookup"};
    Local<std::string> initd_{Initd::INIT_D_DIR, dir_.path()};
};

TEST_F(InitScriptLookupTest, ExactThenPartialThenNumericMatches) {
    struct Case {
        std::vector<std::pair<std::string, mode_t>> entries;
        std::string wanted;  // "" = none
    } cases[] = {
        {{{"velmorsvc", 0755}, {"velmorsvc.rpmnew", 0755}}, "velmorsvc"},
        {{{"velmorsvc.rpmsave", 0755}}, ""},
        {{{"VelmorSvc", 0755}}, "VelmorSvc"},
        {{{"velmorsvc", 0644}, {"rc.velmorsvc", 0755}}, "rc.velmorsvc"},
        {{{"S20velmorsvc", 0755}, {"rc.velmorsvc", 0755}}, "rc.velmorsvc"},
        {{{"rc.velmorsvc", 0755}, {"S20velmorsvc", 0755}}, "rc.velmorsvc"},
        {{{"S20velmorsvc", 0755}}, "S20velmorsvc"},
        {{{".velmorsvc", 0755}, {"velmorsvc2", 0755}, {"xvelmorsvc", 0755}}, ""},
    };
    for (const auto& c : cases) {
        for (const auto& [name, mode] : c.entries) script(name, mode);
        const auto found = getinitfile("velmorsvc");
        EXPECT_EQ(found.value_or(""), c.wanted.empty() ? "" : dir_ / c.wanted) << c.entries.front().first;
        for (const auto& e : c.entries) ::unlink((dir_ / e.first).c_str());
    }
    EXPECT_FALSE(getinitfile("rekindle"));
    Local<std::string> missing(Initd::INIT_D_DIR, dir_ / "none");
    EXPECT_FALSE(getinitfile("velmorsvc"));
}

TEST_F(InitScriptLookupTest, TheDistributionsNameForTheServiceIsLookedUpToo) {
    // On Debian the mail server's script is exim4.
    script("exim4");
    EXPECT_TRUE(Initd::has_service_via_initd("exim"));
    EXPECT_EQ(getinitfile("exim").value_or(""), dir_ / "exim4");
    EXPECT_FALSE(Initd::has_service_via_initd("velmorsvc"));
    EXPECT_THROW(Initd::has_service_via_initd("a/b"), Exception);
    try {
        _croak("a class gave up");
    } catch (const PlainError& e) {
        EXPECT_NE(std::string(e.what()).find("a class gave up at "), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("Lookup_test.cpp line"), std::string::npos);
    }
}

TEST(NoOutputSystemTest, RunsWordsSplitAtSpacesSilentlyAndGivesTheExitCode) {
    ScratchDir dir("nooutput");
    const std::string out = dir / "args";
    const std::string prog = dir.file("prog", "#!/bin/sh\nfor a; do echo \"[$a]\"; done > " + out + "\necho noise\nexit 4\n");
    ::chmod(prog.c_str(), 0755);
    // Every space separates: the double space gives an empty argument.
    EXPECT_TRUE(nooutputsystem({prog + " a  b", "c", ">/dev/null"}));
    EXPECT_EQ(detail::child_status(), 4 << 8);
    EXPECT_EQ(ScratchDir::slurp(out), "[a]\n[]\n[b]\n[c]\n");
    EXPECT_TRUE(nooutputsystem({"velmor-no-such-program"}));
    EXPECT_EQ(detail::child_status(), 1 << 8);
}

// A service name of these tests alone: the process search behind a missing
// PID file must not meet a process of another test running at the same time.
class CheckServiceTest : public ::testing::Test {
  protected:
    pid_t start_sleeper() { return sleepers_.start(); }
    std::string check(const std::string& pidfile_content) {
        const std::string pidfile = dir_.file("svc.pid", pidfile_content);
        return check_service({.service = "rklookupsvc", .pidfile = pidfile, .ignore_systemd = true});
    }
    ScratchDir dir_{"check-service"};
    test::Sleepers sleepers_;
};

TEST_F(CheckServiceTest, APidFileOfALiveProcessGivesTheStatusText) {
    const pid_t pid = start_sleeper();
    const std::string text = check(std::to_string(pid) + "\n");
    EXPECT_EQ(text, "rklookupsvc (sleep 1000) is running as root with PID " + std::to_string(pid) +
                        " (PID file check).\n");
    // Leading digits count, anything after them is ignored.
    EXPECT_NE(check(std::to_string(pid) + "abc\nmore\n"), "");
    // The process of the PID file answers whoever owns it (a daemon that
    // runs as another user than the service's is still the service).
    EXPECT_EQ(check_service({.service = "rklookupsvc",
                             .pidfile = dir_ / "svc.pid",
                             .user = "nobody",
                             .ignore_systemd = true}),
              text);
}

TEST_F(CheckServiceTest, AProcessYoungerThanItsPidFileIsNotTheServiceThatWroteIt) {
    // A stale PID file whose PID a newcomer got: not the service, and no
    // process of the service's name runs either.
    const pid_t pid = start_sleeper();
    const std::string pidfile = dir_.file("svc.pid", std::to_string(pid) + "\n");
    const timespec an_hour_ago[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, pidfile.c_str(), an_hour_ago, 0), 0);
    EXPECT_EQ(check_service({.service = "rklookupsvc", .pidfile = pidfile, .ignore_systemd = true}), "");
    // A file written after the process started is its own.
    ASSERT_EQ(::utimensat(AT_FDCWD, pidfile.c_str(), nullptr, 0), 0);
    EXPECT_NE(check_service({.service = "rklookupsvc", .pidfile = pidfile, .ignore_systemd = true}), "");
}

TEST_F(CheckServiceTest, AFailedProcessCheckHandsOnToTheGeneralCheck) {
    // The PID file names a process whose command line the ignore list
    // hides; the service's own process is found by its name.
    test::Helpers service;
    const pid_t hidden = service.start({}, "strace");
    const pid_t real = service.start();
    const std::string pidfile = dir_.file("svc.pid", std::to_string(hidden) + "\n");
    const std::string text =
        check_service({.service = service.name(), .pidfile = pidfile, .user = "root", .ignore_systemd = true});
    EXPECT_NE(text.find("(pid " + std::to_string(real) + ")"), std::string::npos) << text;
}

TEST_F(CheckServiceTest, JunkAndUnsafeNumbersInThePidFileAreNoPid) {
    for (const char* junk : {"", "0", "1", "-1", "abc", "99999999999999999999", " \n"}) {
        EXPECT_EQ(check(junk), "") << junk;
    }
    EXPECT_EQ(check_service({.service = "rklookupsvc", .pidfile = dir_ / "missing", .ignore_systemd = true}), "");
}

TEST_F(CheckServiceTest, AZombieOrAVanishedProcessIsNotRunning) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    // Not reaped yet: a zombie with a proc entry.
    for (int i = 0; i < 500 && ScratchDir::slurp("/proc/" + std::to_string(pid) + "/cmdline").size(); ++i) ::usleep(2000);
    EXPECT_EQ(check(std::to_string(pid)), "");
    ::waitpid(pid, nullptr, 0);
    EXPECT_EQ(check(std::to_string(pid)), "");
}

TEST_F(CheckServiceTest, AGivenPidIsCheckedWithoutAskingAnythingElse) {
    const pid_t pid = start_sleeper();
    const std::string text =
        check_service({.service = "rklookupsvc", .pid = pid, .check_method = "caller", .pidfile = dir_ / "missing"});
    EXPECT_NE(text.find("(caller check)"), std::string::npos) << text;
}

}  // namespace
}  // namespace Velmor::Rekindle

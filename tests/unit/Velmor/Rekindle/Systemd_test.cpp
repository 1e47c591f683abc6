/*
 * Checks how the systemd queries turn the output of systemctl into unit names, properties, PIDs
 * and end states. The SystemdTest cases set an answer for each kind of query with answer(),
 * optionally with an exit code, call the function and, where the command line matters, read it
 * back from calls(). An answer stays in force until it is replaced, so later steps of a test build
 * on earlier ones. One case puts the real control program back in. The SystemdLive cases compare
 * the same functions with a running systemd and the kernel's own process lists.
 */
#include "Velmor/Rekindle/Systemd.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Velmor/Local.hpp"
#include "Velmor/OS.hpp"
#include "Velmor/detail/Number.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/SafeRun/Errors.hpp"
#include "tests/unit/support/ScratchDir.hpp"
#include "tests/unit/support/FakeSystemd.hpp"

namespace {

namespace fs = std::filesystem;
namespace SD = Velmor::Rekindle::Systemd;
namespace OS = Velmor::OS;
using Velmor::Local;

// The status text of systemd 252 for a unit generated from an init script:
// MainPID 0, the PID only in the control-group tree, digits in the title.
constexpr const char* EXIM_STATUS =
    "\xe2\x97\x8f exim4.service - LSB: exim Mail Transport Agent\n"
    "     Loaded: loaded (/etc/init.d/exim4; generated)\n"
    "     Active: active (running) since Thu 2026-12-31 14:00:00 UTC; 5s ago\n"
    "       Docs: man:systemd-sysv-generator(8)\n"
    "    Process: 120 ExecStart=/etc/init.d/exim4 start (code=exited, status=0/SUCCESS)\n"
    "      Tasks: 1 (limit: 4915)\n"
    "     Memory: 1.5M\n"
    "        CPU: 30ms\n"
    "     CGroup: /system.slice/exim4.service\n"
    "             \xe2\x94\x94\xe2\x94\x80" "153 /usr/sbin/exim4 -bd -q30m\n";

// The other layout of the tree: a space after the branch sign, quoted titles and a Main PID line.
// The journal line after the blank line has digits too, which must not be taken for PIDs.
constexpr const char* NGINX_STATUS =
    "\xe2\x97\x8f nginx.service - A high performance web server and a reverse proxy server\n"
    "     Loaded: loaded (/lib/systemd/system/nginx.service; enabled; preset: enabled)\n"
    "     Active: active (running) since Thu 2026-12-31 14:00:00 UTC; 5s ago\n"
    "   Main PID: 71 (nginx)\n"
    "     CGroup: /system.slice/nginx.service\n"
    "             \xe2\x94\x9c\xe2\x94\x80 71 \"nginx: master process /usr/sbin/nginx -g daemon on; master_process on;\"\n"
    "             \xe2\x94\x94\xe2\x94\x80 72 \"nginx: worker process\"\n"
    "\n"
    "Dec 31 14:00:00 host systemd[1]: Started nginx.service.\n";

// Takes answer(), calls() and dir_ from FakeSystemd; the class of its own only gives these tests
// their suite name.
class SystemdTest : public Velmor::test::FakeSystemd {};

TEST_F(SystemdTest, OneNamingRule) {
    // The rows pin down three points: a ".service" already there is not doubled, a known name is
    // mapped with or without it ("exim.service" gives "exim4.service"), and ".service" alone is
    // treated as a name, not as an empty one with a suffix.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"exim", "exim4.service"},        {"exim.service", "exim4.service"}, {"exim4", "exim4.service"},
        {"exim4.service", "exim4.service"}, {"nginx", "nginx.service"},    {"abcdefgh1", "abcdefgh1.service"},
        {".service", ".service.service"}, {"x.service", "x.service"},      {"httpd", "apache2.service"},
    };
    for (const auto& c : cases) EXPECT_EQ(SD::unit_name(c.in), c.out) << c.in;
}

TEST_F(SystemdTest, EveryRunHasTheQueryEnvironmentAndEndsOptionsBeforeTheUnit) {
    ::setenv("LANG", "de_DE.UTF-8", 1);
    ::unsetenv("TZ");
    // LANG was set to German and TZ removed just before, so the C and UTC found in the log below
    // can only come from the query code.
    answer("show", "LoadState=loaded\nActiveState=active\n");
    (void)SD::get_service_info_via_systemd("exim");
    (void)SD::get_code_and_signal_via_systemd("exim");
    // No answer was set for stop, so this 0 is the fake's own exit code handed through.
    EXPECT_EQ(SD::_run_systemctl({"stop", "--", "exim4.service"}), 0);
    const std::string log = calls();
    EXPECT_NE(log.find("LANG=C TZ=UTC show --property Type --property ActiveState"), std::string::npos) << log;
    EXPECT_NE(log.find("--property UnitFileState -- exim4.service\n"), std::string::npos) << log;
    // --lines=0 keeps journal lines, with their own digits and words, out of the text that gets
    // parsed.
    EXPECT_NE(log.find("LANG=C TZ=UTC status --lines=0 -- exim4.service\n"), std::string::npos) << log;
    EXPECT_NE(log.find("LANG=C TZ=UTC stop -- exim4.service\n"), std::string::npos) << log;
    // The settings are for the systemctl run alone: the caller still has its German LANG, and TZ
    // is still unset rather than empty.
    EXPECT_STREQ(std::getenv("LANG"), "de_DE.UTF-8");
    EXPECT_EQ(std::getenv("TZ"), nullptr);
    ::unsetenv("LANG");
}

TEST_F(SystemdTest, PropertiesSplitAtTheFirstEqualsSign) {
    // The ExecStart value holds more equals signs, so a split at the last one, or at each, would
    // spoil it.
    const auto map = SD::parse_properties(
        "ExecStart={ path=/bin/sh ; argv[]=/bin/sh -c a=b }\nMainPID=71\nFragmentPath=\n=x\nBad-Name=1\nNoValue\n");
    EXPECT_EQ(map.at("ExecStart"), "{ path=/bin/sh ; argv[]=/bin/sh -c a=b }");
    EXPECT_EQ(map.at("MainPID"), "71");
    EXPECT_EQ(map.at("FragmentPath"), "");
    // A line without an equals sign is kept as a name with an empty value, just like
    // "FragmentPath=".
    EXPECT_EQ(map.at("NoValue"), "");
    EXPECT_EQ(map.count("Bad-Name"), 0u);
    // Six lines go in and four come out: "=x" has no name, and the hyphen makes "Bad-Name" no
    // valid one.
    EXPECT_EQ(map.size(), 4u);
}

// A failed query is no unit: not an empty map that passes for one.
TEST_F(SystemdTest, WhichUnitsExist) {
    // A unit counts as existing when the run succeeded, LoadState is there and is not "not-found",
    // and the file is not one from a user's own configuration. An empty FragmentPath does not
    // count against it. The second row has good text but exit code 1, so the code outweighs the
    // text.
    struct Case {
        const char* show;
        int rc;
        bool exists;
    } cases[] = {
        {"", 1, false},                                                      // bus down, systemd gone
        {"LoadState=loaded\nFragmentPath=/lib/systemd/system/x.service\n", 1, false},  // failed run
        {"ActiveState=inactive\n", 0, false},                                // no LoadState
        {"LoadState=not-found\nFragmentPath=\n", 0, false},
        {"LoadState=loaded\nFragmentPath=/home/u/.config/systemd/user/x.service\n", 0, false},
        {"LoadState=loaded\nFragmentPath=/lib/systemd/system/nginx.service\n", 0, true},
        {"LoadState=loaded\nFragmentPath=/run/systemd/generator.late/exim4.service\n", 0, true},
        {"LoadState=loaded\nFragmentPath=\n", 0, true},
    };
    for (const auto& c : cases) {
        answer("show", c.show, c.rc);
        EXPECT_EQ(SD::has_service_via_systemd("x").has_value(), c.exists) << c.show << " rc " << c.rc;
    }
    EXPECT_FALSE(SD::has_service_via_systemd(""));
    // With the runtime directory gone there is no systemd to ask. The existence query then just
    // says no, while the PID and status queries throw, so a caller has to ask for existence first
    // or be ready to catch.
    Local no(OS::SYSTEMD_RUNTIME_DIR, dir_ / "nothing");
    EXPECT_FALSE(SD::has_service_via_systemd("x"));
    EXPECT_THROW(SD::get_pid_via_systemd("x"), Velmor::PlainError);
    EXPECT_THROW(SD::get_status_via_systemd("x"), Velmor::PlainError);
}

// The control program of this machine, whatever it answers (systemd is
// not running here: it fails), never makes a unit out of a failure.
TEST_F(SystemdTest, TheRealControlProgramWhenSystemdIsNotRunning) {
    // Set before the exists() check, so that the check looks for the real program and not for the
    // fake one.
    Local real(SD::SYSTEMCTL, std::string("/bin/systemctl"));
    if (!fs::exists(SD::SYSTEMCTL)) GTEST_SKIP() << "no systemctl";
    // The command is run in the first part of the if for its exit status alone, which
    // child_status() then holds; its text is dropped.
    if (Velmor::SafeRun::Errors::saferunnoerror({SD::SYSTEMCTL, "is-system-running"}); Velmor::detail::child_status() == 0)
        GTEST_SKIP() << "systemd runs here";
    EXPECT_TRUE(SD::get_service_info_via_systemd("nginx").empty());
    EXPECT_FALSE(SD::has_service_via_systemd("nginx"));
    EXPECT_TRUE(SD::get_pids_via_systemd("nginx").empty());
    EXPECT_EQ(SD::get_pid_via_systemd("nginx"), std::nullopt);
}

TEST_F(SystemdTest, MainPid) {
    // A main PID other than 0 is taken as it is; no other answer has been set yet.
    answer("mainpid", "MainPID=4242\n");
    EXPECT_EQ(SD::get_pid_via_systemd("nginx"), 4242);

    // MainPID 0 while running: the PID of the control-group tree, not the 4
    // of "exim4.service" in the title line.
    answer("mainpid", "MainPID=0\n");
    // The way to 153: the main PID is 0, the properties say active, so the status text is read and
    // the first number of its control-group tree is used.
    answer("show", "MainPID=0\nLoadState=loaded\nActiveState=active\nSubState=running\n");
    answer("status", EXIM_STATUS);
    EXPECT_EQ(SD::get_pid_via_systemd("exim"), 153);
    // Properties handed in by the caller take the place of a query: 77 wins although the answers
    // set above still say 0.
    const SD::PropertyMap given{{"LoadState", "loaded"}, {"ActiveState", "active"}, {"MainPID", "77"}};
    EXPECT_EQ(SD::get_pid_via_systemd("exim", &given), 77);
    // No control group in this text. The digits of the title line must not fill the gap, so there
    // is no PID.
    answer("status", "\xe2\x97\x8f exim4.service - Mail 4\n     Loaded: loaded\n");
    EXPECT_EQ(SD::get_pid_via_systemd("exim"), std::nullopt);

    // Not active, with a PID file: the PID-file checker decides.
    pid_t child = ::fork();
    // The child only waits for its kill below: the PID file has to name a process that is really
    // alive.
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    const std::string pidfile = dir_.file("x.pid", std::to_string(child) + "\n");
    // The main PID is still answered with 0 and the unit is not active, so the PID file named here
    // is the one source left.
    answer("show", "LoadState=loaded\nActiveState=inactive\nPIDFile=" + pidfile + "\n");
    EXPECT_EQ(SD::get_pid_via_systemd("x"), child);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The child has been reaped, not just killed. Until then it would be a zombie that still has a
    // proc entry.
    EXPECT_EQ(SD::get_pid_via_systemd("x"), std::nullopt);
    // To kill(), -1 and 0 mean many processes and 1 is init, so none of these may come back as a
    // service's PID. The last number fits no pid_t.
    for (const char* junk : {"-1\n", "1\n", "0\n", "abc\n", "99999999999999999999\n"}) {
        dir_.file("x.pid", junk);
        EXPECT_EQ(SD::get_pid_via_systemd("x"), std::nullopt) << junk;
    }
}

TEST_F(SystemdTest, ControlGroupPids) {
    auto lines = [](const char* text) { return Velmor::SafeRun::Errors::split_lines(std::string(text)); };
    // The numbers come from the tree alone: 71 also stands in the Main PID line but is listed
    // once, and the journal line adds nothing.
    EXPECT_EQ(SD::parse_cgroup_pids(lines(NGINX_STATUS)), (std::vector<pid_t>{71, 72}));
    EXPECT_EQ(SD::parse_cgroup_pids(lines(EXIM_STATUS)), (std::vector<pid_t>{153}));
    // An Active line that says inactive ends the search, even though a tree with a number follows.
    // The next two texts do the same with a unit that is not loaded and with a blank line ahead of
    // the tree.
    EXPECT_TRUE(SD::parse_cgroup_pids(lines("Active: inactive (dead)\n  CGroup: /x\n    1 y\n")).empty());
    EXPECT_TRUE(SD::parse_cgroup_pids(lines("Loaded: masked\n  CGroup: /x\n    12 y\n")).empty());
    EXPECT_TRUE(SD::parse_cgroup_pids(lines("  Active: active\n\n  CGroup: /x\n    12 y\n")).empty());
    // The first line without digits closes the tree, so 13 is not reached.
    EXPECT_EQ(SD::parse_cgroup_pids(lines("  CGroup: /x\n    12 y\n    no digits\n    13 z\n")),
              (std::vector<pid_t>{12}));
    answer("status", NGINX_STATUS);
    EXPECT_EQ(SD::get_pids_via_systemd("nginx"), (std::vector<pid_t>{71, 72}));
    answer("status", "", 4);
    EXPECT_TRUE(SD::get_pids_via_systemd("nginx").empty());
}

TEST_F(SystemdTest, HowTheMainProcessEnded) {
    // Besides the exit code 3, this text has two traps: a Control PID on the same line as the Main
    // PID, and a second Main PID line after the blank line, which lies outside the header and must
    // not replace "killed" with "exited".
    answer("status",
           "\xe2\x97\x8f rkdemo.service - demo\n     Loaded: loaded\n     Active: deactivating (stop-sigterm)\n"
           "   Main PID: 4242 (code=killed, signal=TERM); Control PID: 4250 (rekindle_rkdemo)\n\n"
           "   Main PID: 1 (code=exited, status=1)\n",
           3);  // the status verb's code for a unit that is not running
    auto r = SD::get_code_and_signal_via_systemd("rkdemo.service");
    EXPECT_EQ(r.active_state, "deactivating");
    EXPECT_EQ(r.exit_code, "killed");
    EXPECT_EQ(r.exit_signal, "TERM");
    answer("status", "   Active: failed\n   Main PID: 9 (code=exited, status=3)\n");
    r = SD::get_code_and_signal_via_systemd("x");
    EXPECT_EQ(r.active_state, "failed");
    EXPECT_EQ(r.exit_code, "exited");
    // status=3 is an exit code and not a signal, so the signal stays empty.
    EXPECT_EQ(r.exit_signal, "");
    // Unlike the 3 above, these codes mean that the text says nothing about the unit. It would
    // parse as "inactive", yet the state stays empty.
    for (int rc : {1, 4}) {  // bus down; no such unit
        answer("status", "   Active: inactive\n", rc);
        EXPECT_EQ(SD::get_code_and_signal_via_systemd("x").active_state, "") << rc;
    }
}

TEST_F(SystemdTest, StopAndRestartThroughSystemd) {
    answer("show", "LoadState=loaded\nActiveState=active\nMainPID=88\n");
    EXPECT_EQ(SD::get_status_via_systemd("exim"), "active");
    // The returned state is the one that show reports. The fake's answer does not change when stop
    // is run, hence "active".
    EXPECT_EQ(SD::stop_via_systemd("exim.service"), "active");
    answer("restart", "", 1);
    // First the unit's state, then the main PID as text. A failed restart keeps the state but has
    // no PID; after a good one the second part is "88", from the show answer.
    EXPECT_EQ(SD::restart_via_systemd("exim"), std::make_pair(std::optional<std::string>("active"),
                                                                std::optional<std::string>()));
    answer("restart", "", 0);
    EXPECT_EQ(SD::restart_via_systemd("exim").second, "88");
    const std::string log = calls();
    EXPECT_NE(log.find(" stop -- exim4.service\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" restart -- exim4.service\n"), std::string::npos) << log;
    // For a unit that is not found, all three calls give no value, which differs from a restart
    // that was tried and failed.
    answer("show", "LoadState=not-found\n");
    EXPECT_EQ(SD::stop_via_systemd("exim"), std::nullopt);
    EXPECT_EQ(SD::restart_via_systemd("exim").first, std::nullopt);
    EXPECT_EQ(SD::get_status_via_systemd("exim"), std::nullopt);
}

// The systemd queries against the real control program and a real systemd.
// They run where systemd is the init process (the system tests run them
// inside their systemd container, with nginx, memcached, exim4 and named
// started); elsewhere they are skipped.
class SystemdLive : public ::testing::Test {
  protected:
    // A skip in SetUp also keeps the test body from running, so no query is sent on such a
    // machine.
    void SetUp() override {
        if (!Velmor::OS::init_is_systemd()) GTEST_SKIP() << "systemd is not the init process here";
    }
    // --value prints the bare value without "Name=", and the line end is cut off, so results can
    // be compared as whole strings. A run that gives no text yields "".
    static std::string show(const std::string& unit, const char* property) {
        auto text = Velmor::SafeRun::Errors::saferunnoerror(
            {"/bin/systemctl", "show", "--value", "--property", property, "--", unit});
        std::string v = text.value_or("");
        while (!v.empty() && v.back() == '\n') v.pop_back();
        return v;
    }
    // The PIDs the kernel lists for the unit's control group.
    static std::vector<pid_t> cgroup_procs(const std::string& unit) {
        // ControlGroup starts with a slash, so "/system.slice/nginx.service" gives
        // "/sys/fs/cgroup/system.slice/nginx.service/cgroup.procs". A file that cannot be opened
        // leaves the list empty.
        std::ifstream in("/sys/fs/cgroup" + show(unit, "ControlGroup") + "/cgroup.procs");
        std::vector<pid_t> pids;
        for (std::string line; std::getline(in, line);) {
            if (auto pid = Velmor::detail::parse_pid(line)) pids.push_back(*pid);
        }
        // The caller compares with ==, and the kernel promises no order, so both sides are sorted.
        std::sort(pids.begin(), pids.end());
        return pids;
    }
    static std::optional<pid_t> pid_file(const std::string& path) {
        std::ifstream in(path);
        std::string line;
        // Only the first line counts. If the file cannot be opened, the line stays empty and is
        // parsed as such.
        std::getline(in, line);
        return Velmor::detail::parse_pid(line);
    }
};

struct Daemon {
    const char* service;  // the panel's or the generic name
    const char* unit;
    const char* pidfile;  // the daemon's own PID file, or none
};
// The exim row is the one whose unit has another name than the service, so it also tests the
// mapping.
constexpr Daemon DAEMONS[] = {
    {"nginx", "nginx.service", "/run/nginx.pid"},
    {"exim", "exim4.service", "/run/exim4/exim.pid"},
    {"memcached", "memcached.service", nullptr},
    {"named", "named.service", nullptr},
};

TEST_F(SystemdLive, RunningDaemons) {
    for (const auto& d : DAEMONS) {
        // A daemon that is down fails the test instead of skipping it, but the loop goes on to the
        // others.
        if (show(d.unit, "ActiveState") != "active") {
            ADD_FAILURE() << d.unit << " is not running: the system tests start it first";
            continue;
        }
        EXPECT_EQ(SD::unit_name(d.service), d.unit);
        const auto props = SD::has_service_via_systemd(d.service);
        // ASSERT and not EXPECT, because the lines below read through props.
        ASSERT_TRUE(props) << d.service;
        EXPECT_EQ(props->at("LoadState"), "loaded");
        EXPECT_EQ(props->at("ActiveState"), "active");
        EXPECT_EQ(props->at("FragmentPath"), show(d.unit, "FragmentPath"));

        // The whole control group, as the kernel lists it (a daemon that
        // is still forking may change it between the two looks: look again).
        std::vector<pid_t> pids, listed;
        // Up to 20 looks 0.1 s apart, about 2 seconds in all. The last pair is kept for the
        // comparison below, so a lasting difference still fails.
        for (int look = 0; look < 20; ++look) {
            pids = SD::get_pids_via_systemd(d.service);
            std::sort(pids.begin(), pids.end());
            listed = cgroup_procs(d.unit);
            if (pids == listed) break;
            ::usleep(100000);
        }
        EXPECT_EQ(pids, listed) << d.unit;
        EXPECT_FALSE(pids.empty()) << d.unit;

        // The main PID: systemd's, else the first of the group (exim4's
        // generated unit has none: not the 4 of its name).
        const auto pid = SD::get_pid_via_systemd(d.service);
        ASSERT_TRUE(pid) << d.unit;
        if (d.pidfile) {
            // Both sides are optionals, and two empty ones would be equal; the ASSERT above rules
            // that out.
            EXPECT_EQ(pid, pid_file(d.pidfile)) << d.unit;
        }
        // "0" is systemd's way of saying that it knows no main process, so there is nothing to
        // compare with then.
        if (show(d.unit, "MainPID") != "0") {
            EXPECT_EQ(std::to_string(*pid), show(d.unit, "MainPID"));
        }

        const auto how = SD::get_code_and_signal_via_systemd(d.service);
        EXPECT_EQ(how.active_state, "active") << d.unit;
        EXPECT_EQ(SD::get_status_via_systemd(d.service), "active");
    }
}

// While systemd runs, an unknown unit is an ordinary answer: each call returns its empty form and
// none throws.
TEST_F(SystemdLive, UnitsThatDoNotExist) {
    EXPECT_FALSE(SD::has_service_via_systemd("rekindle-no-such-unit"));
    EXPECT_EQ(SD::get_pid_via_systemd("rekindle-no-such-unit"), std::nullopt);
    EXPECT_TRUE(SD::get_pids_via_systemd("rekindle-no-such-unit").empty());
    EXPECT_EQ(SD::get_status_via_systemd("rekindle-no-such-unit"), std::nullopt);
    EXPECT_EQ(SD::stop_via_systemd("rekindle-no-such-unit"), std::nullopt);
    // A name that looks like an option is a unit name, never an option.
    EXPECT_FALSE(SD::has_service_via_systemd("--help"));
}

}  // namespace

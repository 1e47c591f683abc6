// The systemd queries against the real control program and a real systemd.
// They run where systemd is the init process (the system tests run them
// inside their systemd container, with nginx, memcached, exim4 and named
// started); elsewhere they are skipped.
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Velmor/OS.hpp"
#include "Velmor/Rekindle/Systemd.hpp"
#include "Velmor/SafeRun/Errors.hpp"
#include "Velmor/detail/Number.hpp"

namespace {

namespace SD = Velmor::Rekindle::Systemd;

class SystemdLive : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!Velmor::OS::init_is_systemd()) GTEST_SKIP() << "systemd is not the init process here";
    }
    static std::string show(const std::string& unit, const char* property) {
        auto text = Velmor::SafeRun::Errors::saferunnoerror(
            {"/bin/systemctl", "show", "--value", "--property", property, "--", unit});
        std::string v = text.value_or("");
        while (!v.empty() && v.back() == '\n') v.pop_back();
        return v;
    }
    // The PIDs the kernel lists for the unit's control group.
    static std::vector<pid_t> cgroup_procs(const std::string& unit) {
        std::ifstream in("/sys/fs/cgroup" + show(unit, "ControlGroup") + "/cgroup.procs");
        std::vector<pid_t> pids;
        for (std::string line; std::getline(in, line);) {
            if (auto pid = Velmor::detail::parse_pid(line)) pids.push_back(*pid);
        }
        std::sort(pids.begin(), pids.end());
        return pids;
    }
    static std::optional<pid_t> pid_file(const std::string& path) {
        std::ifstream in(path);
        std::string line;
        std::getline(in, line);
        return Velmor::detail::parse_pid(line);
    }
};

struct Daemon {
    const char* service;  // the panel's or the generic name
    const char* unit;
    const char* pidfile;  // the daemon's own PID file, or none
};
constexpr Daemon DAEMONS[] = {
    {"nginx", "nginx.service", "/run/nginx.pid"},
    {"exim", "exim4.service", "/run/exim4/exim.pid"},
    {"memcached", "memcached.service", nullptr},
    {"named", "named.service", nullptr},
};

TEST_F(SystemdLive, RunningDaemons) {
    for (const auto& d : DAEMONS) {
        if (show(d.unit, "ActiveState") != "active") {
            ADD_FAILURE() << d.unit << " is not running: the system tests start it first";
            continue;
        }
        EXPECT_EQ(SD::unit_name(d.service), d.unit);
        const auto props = SD::has_service_via_systemd(d.service);
        ASSERT_TRUE(props) << d.service;
        EXPECT_EQ(props->at("LoadState"), "loaded");
        EXPECT_EQ(props->at("ActiveState"), "active");
        EXPECT_EQ(props->at("FragmentPath"), show(d.unit, "FragmentPath"));

        // The whole control group, as the kernel lists it (a daemon that
        // is still forking may change it between the two looks: look again).
        std::vector<pid_t> pids, listed;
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
            EXPECT_EQ(pid, pid_file(d.pidfile)) << d.unit;
        }
        if (show(d.unit, "MainPID") != "0") {
            EXPECT_EQ(std::to_string(*pid), show(d.unit, "MainPID"));
        }

        const auto how = SD::get_code_and_signal_via_systemd(d.service);
        EXPECT_EQ(how.active_state, "active") << d.unit;
        EXPECT_EQ(SD::get_status_via_systemd(d.service), "active");
    }
}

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

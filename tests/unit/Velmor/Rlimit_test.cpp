#include "Velmor/Rlimit.hpp"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include "Velmor/Config/VlConfGuard.hpp"
#include "Velmor/ConfigFiles.hpp"
#include "Velmor/IONice.hpp"
#include "Velmor/Local.hpp"
#include "Velmor/Logger.hpp"
#include "Velmor/Maxmem.hpp"
#include "Velmor/Sys/Rlimit.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "tests/unit/support/Sanitizers.hpp"
#include "tests/unit/support/LogFixture.hpp"

namespace Velmor::Rlimit {
namespace {

using Sys::Rlimit::RLIM_INFINITY_;
constexpr std::uint64_t MIB = 1048576;

/// The main configuration and the domain list as a test sets them.
class Policy : public test::LogTest {
  protected:
    void configure(Object conf, int domains = 1) {
        config_.emplace(Config::VlConfGuard::memory_only, Value(std::move(conf)));
        std::string lines(static_cast<std::size_t>(domains) + 1, '\n');  // one extra line
        test::put_file(dir_ / "userdomains", lines);
    }
    test::ScratchDir dir_{"proc9_rlimit"};
    Local<std::string> domains_{ConfigFiles::USERDOMAINS_FILE, dir_ / "userdomains"};
    std::optional<Local<Value>> config_;
};

TEST_F(Policy, TheConfiguredLimitNeverGoesBelowTheMinimum) {
    struct Case {
        Object conf;
        int domains;
        std::uint64_t bytes;
        bool core;
    };
    const Case cases[] = {
        {{}, 1000, 4096 * MIB, false},
        {{}, 10000, 8192 * MIB, false},
        {{}, 25000, 12288 * MIB, false},
        {{{"maxmem", "0"}}, 1, RLIM_INFINITY_, false},
        {{{"maxmem", ""}}, 1, RLIM_INFINITY_, false},
        {{{"maxmem", "100"}, {"coredump", "1"}}, 1, 4096 * MIB, true},
        {{{"maxmem", "-5"}}, 1, 4096 * MIB, false},
        {{{"maxmem", "6000 MB"}}, 1, 6000 * MIB, false},
        {{{"maxmem", "99999999999999999999999"}}, 1, RLIM_INFINITY_, false},  // no overflow
        {{{"maxmem", "17592186044416"}}, 1, RLIM_INFINITY_, false},            // 2^44 MiB is 2^64 bytes
        // A number counts as its integer part; any other kind as no setting.
        {{{"maxmem", 6000}}, 1, 6000 * MIB, false},
        {{{"maxmem", 6000.9}}, 1, 6000 * MIB, false},
        {{{"maxmem", 0}}, 1, RLIM_INFINITY_, false},
        {{{"maxmem", 100}}, 1, 4096 * MIB, false},
        {{{"maxmem", 1e300}}, 1, RLIM_INFINITY_, false},
        {{{"maxmem", Value()}}, 10000, 8192 * MIB, false},
        {{{"maxmem", true}}, 10000, 8192 * MIB, false},
        {{{"maxmem", Value(Array{})}}, 10000, 8192 * MIB, false},
    };
    for (const auto& c : cases) {
        configure(c.conf, c.domains);
        EXPECT_EQ(_get_server_setting_or_default(), std::make_pair(c.bytes, c.core)) << c.domains;
    }
    EXPECT_EQ(_mebibytes_to_bytes(1), MIB);
    EXPECT_EQ(_mebibytes_to_bytes(~std::uint64_t{0}), RLIM_INFINITY_);
}

// Limits change the process and everything it starts: each case runs in a
// child.  Root here may lower limits but not raise a hard limit.
TEST_F(Policy, LimitsAreSetAndReadBackInAChild) {
    configure({{"maxmem", "8192"}});
    EXPECT_EQ(test::run_in_child([] {
                  if (set_rlimit() != 1) return 1;
                  const auto now = get_current_rlimits();
                  if (now.at("AS") != std::make_pair(8192 * MIB, 8192 * MIB)) return 2;
                  if (now.at("DATA") != std::make_pair(8192 * MIB, 8192 * MIB)) return 3;
                  if (now.at("CORE") != std::make_pair(std::uint64_t{0}, std::uint64_t{0})) return 4;
                  return 0;
              }),
              0);

    // Without core dumps the core-file limit goes to 0 even when only the
    // open-files limit was asked for.
    test::put_file(dir_ / "nr_open", "1000\n");
    Local<std::string> nr_open(NR_OPEN_PATH, dir_ / "nr_open");
    EXPECT_EQ(test::run_in_child([] {
                  if (set_open_files_to_maximum() != 1) return 1;
                  if (Sys::Rlimit::getrlimit("NOFILE") != std::make_pair(std::uint64_t{1000}, std::uint64_t{1000}))
                      return 2;
                  if (Sys::Rlimit::getrlimit("CORE").second != 0) return 3;
                  return 0;
              }),
              0);
}

TEST_F(Policy, RaisingToAMinimumKeepsAHigherHardLimit) {
    if (test::UNDER_ADDRESS_SANITIZER) GTEST_SKIP() << "the address sanitizer cannot run under an address-space limit";
    configure({});
    EXPECT_EQ(test::run_in_child([this] {
                  const std::uint64_t gib = 1024 * MIB;
                  Sys::Rlimit::setrlimit("AS", gib, 64 * gib);
                  Sys::Rlimit::setrlimit("DATA", 3 * gib, 4 * gib);
                  const auto saved = get_current_rlimits();
                  if (set_min_rlimit(2 * gib) != 1) return 1;
                  if (Sys::Rlimit::getrlimit("AS") != std::make_pair(2 * gib, 64 * gib)) return 2;
                  if (Sys::Rlimit::getrlimit("DATA") != std::make_pair(3 * gib, 4 * gib)) return 3;
                  if (restore_rlimits(saved) != 1 || get_current_rlimits() != saved) return 4;
                  // A hard limit that would have to rise: refused without the
                  // privilege, reported as 0 (and warned about), never thrown.
                  const rlimit higher{gib, 65 * gib};
                  const bool privileged = ::setrlimit(RLIMIT_AS, &higher) == 0;
                  if (!privileged && set_min_rlimit(128 * gib) != 0) return 5;
                  if (!privileged && log_text().find("could not set the limit AS") == std::string::npos) return 6;
                  return 0;
              }),
              0);
}

TEST(SysRlimit, ResourcesByNumberOrExactName) {
    EXPECT_EQ(Sys::Rlimit::_rlimit_to_num("7"), 7);
    EXPECT_EQ(Sys::Rlimit::_rlimit_to_num("NOFILE"), 7);
    EXPECT_EQ(Sys::Rlimit::_rlimit_to_num("RTTIME"), 15);
    for (const char* bad : {"nofile", "", "NOPE", "-1", "99999999999"})
        EXPECT_THROW(Sys::Rlimit::_rlimit_to_num(bad), PlainError) << bad;
    const auto [soft, hard] = Sys::Rlimit::getrlimit("NOFILE");
    rlimit real{};
    ::getrlimit(RLIMIT_NOFILE, &real);
    EXPECT_EQ(soft, real.rlim_cur);
    EXPECT_EQ(hard, real.rlim_max);
    if (hard != RLIM_INFINITY_ && hard < 1048576)  // above the kernel's maximum even with the privilege
        test::expect_thrown([&, hard = hard] { Sys::Rlimit::setrlimit("NOFILE", hard, 1048577); },
                            "System::CallFailed");
}

TEST(IONice, ClassAndPrioritySetInAChildAndReadBack) {
    struct Case {
        std::string cls, data;
        std::optional<int> result;
        std::string report;  // what the tool then reports; empty: not looked at
    };
    const Case cases[] = {
        {"best-effort", "3", 1, "best-effort: prio 3"},
        {"idle", "7", 1, "idle"},
        {"2", "0", 1, "best-effort: prio 0"},
        {"keep", "5", 1, ""},     // no class option: the class is kept
        {"9", "1", std::nullopt, ""},
        {"idle", "8", std::nullopt, ""},
        {"best effort", "1", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(test::run_in_child([&] {
                      if (IONice::ionice(c.cls, c.data) != c.result) return 1;
                      if (!c.report.empty() && IONice::get_ionice() != c.report) return 2;
                      if (IONice::reset() != 1 || IONice::get_ionice() != "none: prio 0") return 3;
                      return 0;
                  }),
                  0)
            << c.cls << " " << c.data;
    }
    // An unprivileged process cannot choose a class: only the level is passed.
    EXPECT_EQ(test::run_in_child([] {
                  if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) return 9;
                  if (IONice::ionice("idle", "6") != 1) return 1;
                  return IONice::get_ionice() == "best-effort: prio 6" ? 0 : 2;
              }),
              0);
}

// The tool ended by a signal reports no exit code: that is a failure, not
// success.  The tool is replaced in a private mount namespace only.
TEST(IONice, AToolKilledByASignalFailed) {
    test::ScratchDir dir("proc9_ionice");
    test::put_file(dir / "ionice", "#!/bin/sh\nkill -KILL $$\n", 0755);
    EXPECT_EQ(test::run_in_child([&] {
                  if (::unshare(CLONE_NEWNS) != 0) return 77;
                  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 77;
                  if (::mount((dir / "ionice").c_str(), "/usr/bin/ionice", nullptr, MS_BIND, nullptr) != 0) return 77;
                  if (IONice::reset() != 0) return 1;
                  if (IONice::ionice("best-effort", "4") != 0) return 2;
                  return 0;
              }),
              0);
}

}  // namespace
}  // namespace Velmor::Rlimit

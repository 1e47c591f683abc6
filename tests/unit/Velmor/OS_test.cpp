/*
 * Exercises detection of the operating system from release files, the symbolic link that caches
 * the result, and the facts answered for the detected distribution. Detection takes its paths from
 * variables, which the tests point at scratch files through Local for the length of a scope.
 * OS::instance with a record picks the distribution by hand; the current distribution is state of
 * the whole process, so the fixture clears it around each test and a test that switches clears it
 * in between. Steps that write the cache or change user need root and are skipped without it.
 */
#include "Velmor/OS.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "Velmor/Local.hpp"
#include "Velmor/LoadModule.hpp"
#include "Velmor/OS/All.hpp"
#include "Velmor/OS/Linux.hpp"
#include "Velmor/OS/SysScriptvmBootstrap.hpp"
#include "Velmor/OSSys/Bits.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "tests/unit/support/ScratchDir.hpp"

namespace {

namespace fs = std::filesystem;
namespace OS = Velmor::OS;
namespace Boot = Velmor::OS::SysScriptvmBootstrap;
using Velmor::Local;
using Velmor::Value;

// No test process writes the real detection cache: every test binary
// process starts with the cache paths in a scratch directory of its own.
struct CacheOutOfTheWay {
    // Declared as a member so that it exists before the constructor body derives paths from it,
    // and lives as long as the static object that holds it.
    Velmor::test::ScratchDir dir{"velmor_os_cache"};
    CacheOutOfTheWay() {
        Boot::CACHE_DIRS = {dir / "var", dir / "var/caches"};
        Boot::CACHE_FILE = dir / "var/caches/Velmor.OS.cache";
        Boot::CACHE_FILE_CUSTOM = dir / "var/caches/Velmor.OS.cache.custom";
    }
};
// An object at namespace scope: its constructor runs before main, hence before the first test can
// start a detection.
const CacheOutOfTheWay cache_out_of_the_way;

// A class with a method outside the fact table and without one of its facts.
class Odd final : public OS::Distribution {
  public:
    using Distribution::Distribution;
    // Has to equal the name under which the factory is provided below, which is also what the
    // record "oddos", "1" leads to: first letter raised, major version appended.
    std::string class_name() const override { return "Velmor::OS::Oddos1"; }
    // Claims one name that the fact table lacks and one that it has. Any other fact, such as arch,
    // is refused, which gives the "does not implement" case.
    bool can(std::string_view name) const override { return name == "not_a_fact" || name == "pretty_distro"; }
    Velmor::Value call(std::string_view name, const Velmor::Array&) const override {
        // The list holds a text and a null, so that a search for null has something to find; any
        // other name yields a plain text.
        return name == "pretty_distro" ? Value(Velmor::Array{Value("a"), Value()}) : Value("odd");
    }
};

// Clears the current distribution on both sides of a test: before, because an earlier test in the
// process may have left one, and after, so that a record made up here does not reach later tests.
class OSTest : public ::testing::Test {
  protected:
    void SetUp() override { OS::clear_cache_after_cloudlinux_update(); }
    void TearDown() override { OS::clear_cache_after_cloudlinux_update(); }

    std::string file(const std::string& name, const std::string& text) { return dir_.file(name, text); }
    // Sets a file's modification time, `ago` seconds back (links: their own).
    static void age(const std::string& path, int ago) {
        // The cache is a link whose target is the record's text and names no file. Following it
        // would fail, so the time is set on the link itself.
        const timespec now{::time(nullptr) - ago, 0};
        const timespec times[2] = {now, now};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
    }

    // The framework builds a new fixture object for each test, so names such as "os-release" can
    // be used again without meeting another test's file.
    Velmor::test::ScratchDir dir_{"velmor_os"};
};

TEST_F(OSTest, OsReleaseTable) {
    struct Case {
        const char* text;
        OS::Record want;
    } cases[] = {
        {"NAME=\"Ubuntu\"\nVERSION_ID=\"22.04\"\nVERSION=\"22.04.3 LTS (Jammy Jellyfish)\"\nID=ubuntu\n",
         {"linux", "ubuntu", "22", "04", "3"}},
        {"ID=\"almalinux\"\nVERSION_ID=\"9\"\n", {"linux", "almalinux", "9", "0", "0"}},
        {"ID = debian\nVERSION_ID=\"12\"\nVERSION=\"12 (bookworm)\"\n", {"linux", "debian", "12", "0", "0"}},
        {"ID=rocky\nVERSION_ID=8.9.1.7\n", {"linux", "rocky", "8", "9", "1"}},
        {"ID=arch\nBUILD_ID=rolling\n", {"linux", "arch", "", "0", "0"}},
        {"ID\t= \"debian\"\r\nVERSION_ID =12.1\n", {"linux", "debian", "12", "1", "0"}},
    };
    for (const auto& c : cases) {
        const auto got = Boot::read_os_release(file("os-release", c.text));
        // Stops the test on an empty result, since the next line dereferences it.
        ASSERT_TRUE(got) << c.text;
        EXPECT_EQ(*got, c.want) << c.text;
    }
    // A version without an ID makes no record, and a missing file gives the same empty result
    // instead of an exception.
    EXPECT_FALSE(Boot::read_os_release(file("no-id", "NAME=Thing\nVERSION_ID=1\n")));
    EXPECT_FALSE(Boot::read_os_release(dir_ / "missing"));
}

// The version is the number after the word "release", with absent parts filled with "0": 6 becomes
// 6, 0, 0 and 9.2 becomes 9, 2, 0. The long Red Hat name is turned into the short identifier rhel.
TEST_F(OSTest, RedHatReleaseLine) {
    EXPECT_EQ(*Boot::read_redhat_release(file("rh1", "CentOS release 6 (Final)\n")),
              (OS::Record{"linux", "centos", "6", "0", "0"}));
    EXPECT_EQ(*Boot::read_redhat_release(file("rh2", "Red Hat Enterprise Linux release 9.2 (Plow)\n")),
              (OS::Record{"linux", "rhel", "9", "2", "0"}));
    EXPECT_EQ(*Boot::read_redhat_release(file("rh3", "CloudLinux release 7.9.12 (Boris)\n")),
              (OS::Record{"linux", "cloudlinux", "7", "9", "12"}));
}

TEST_F(OSTest, DetectionCacheIsTrustedOnlyWhileItDescribesTheReleaseFile) {
    Local rel(Boot::OS_RELEASE_FILE, file("os-release", "ID=debian\nVERSION_ID=\"12\"\n"));
    // Names a file that does not exist, so that the machine's own file cannot add to the result
    // and os-release alone decides.
    Local rh(Boot::REDHAT_RELEASE_FILE, dir_ / "no-redhat-release");
    Local cache(Boot::CACHE_FILE, dir_ / "caches/os.cache");
    Local custom(Boot::CACHE_FILE_CUSTOM, dir_ / "caches/os.cache.custom");
    // The directory is not there yet: the first detection has to create it, and its mode is
    // checked below.
    Local dirs(Boot::CACHE_DIRS, std::vector<std::string>{dir_ / "caches"});
    const OS::Record debian{"linux", "debian", "12", "0", "0"};
    // The record is the link's target, five fields joined by bars, so it is read with read_symlink
    // and nothing is opened.
    const auto link = [&] { return fs::read_symlink(Boot::CACHE_FILE).string(); };

    // The argument must be the ACKNOWLEDGEMENT constant; another text is refused before any record
    // is returned.
    EXPECT_THROW(Boot::get_os_info("wrong word"), Velmor::PlainError);
    EXPECT_EQ(Boot::get_os_info(Boot::ACKNOWLEDGEMENT), debian);
    if (::geteuid() != 0) GTEST_SKIP() << "only root writes the cache";
    EXPECT_EQ(link(), "linux|debian|12|0|0");
    // Mode 0711 lets other users reach the cache by its known name but not list the directory.
    EXPECT_EQ(fs::status(dir_ / "caches").permissions(), fs::perms(0711));

    // A newer cache is used as it stands...
    fs::remove(Boot::CACHE_FILE);
    ASSERT_EQ(::symlink("linux|debian|12|0|0", Boot::CACHE_FILE.c_str()), 0);
    // Makes the release file older than the link just created, so the cache passes the comparison
    // of ages.
    age(Boot::OS_RELEASE_FILE, 100);
    EXPECT_EQ(Boot::get_os_info(Boot::ACKNOWLEDGEMENT), debian);

    // ...but not after an upgrade that installed an older modification
    // time: the file's content says 13 now.
    std::ofstream(Boot::OS_RELEASE_FILE) << "ID=debian\nVERSION_ID=\"13\"\n";
    // The stream above is a temporary and closes with its statement, so the write is over before
    // the time is set; the other way round the file would count as new. At 1000 seconds back it is
    // older than the cache, so age alone would still give 12, and the comparison of contents has
    // to notice 13.
    age(Boot::OS_RELEASE_FILE, 1000);
    EXPECT_EQ(Boot::get_os_info(Boot::ACKNOWLEDGEMENT).major, "13");
    EXPECT_EQ(link(), "linux|debian|13|0|0");

    // A cache older than the release file is rewritten.
    fs::remove(Boot::CACHE_FILE);
    ASSERT_EQ(::symlink("linux|debian|11|0|0", Boot::CACHE_FILE.c_str()), 0);
    // The link is now 5000 seconds old against the release file's 1000, and it says 11, so an
    // answer of 13 shows that it was not used.
    age(Boot::CACHE_FILE, 5000);
    EXPECT_EQ(Boot::get_os_info(Boot::ACKNOWLEDGEMENT).major, "13");

    // A damaged cache counts as no cache.
    for (const char* bad : {"linux|debian|13|0", "linux|debian||0|0", "garbage", "a|b|c|d|e|f"}) {
        // Each round plants a fresh link, so its age is no reason to refuse it. The four texts
        // have a field too few, an empty major, no bars at all and a field too many; each is
        // replaced by the full record.
        fs::remove(Boot::CACHE_FILE);
        ASSERT_EQ(::symlink(bad, Boot::CACHE_FILE.c_str()), 0);
        EXPECT_EQ(Boot::get_os_info(Boot::ACKNOWLEDGEMENT).major, "13") << bad;
        EXPECT_EQ(link(), "linux|debian|13|0|0") << bad;
    }

    // Set by hand: used whatever its age and content, never removed.
    fs::remove(Boot::CACHE_FILE);
    ASSERT_EQ(::symlink("linux|almalinux|9|1|0", Boot::CACHE_FILE.c_str()), 0);
    // The marker counts by being there; its target "x" names nothing. The record beside it
    // contradicts the release file on purpose.
    ASSERT_EQ(::symlink("x", Boot::CACHE_FILE_CUSTOM.c_str()), 0);
    age(Boot::CACHE_FILE, 5000);
    EXPECT_EQ(Boot::get_os_info(Boot::ACKNOWLEDGEMENT), (OS::Record{"linux", "almalinux", "9", "1", "0"}));
    // The result is the number of caches removed: 0 while the marker exists, 1 once it is gone.
    EXPECT_EQ(OS::flush_disk_caches(), 0);
    EXPECT_TRUE(fs::is_symlink(Boot::CACHE_FILE));
    fs::remove(Boot::CACHE_FILE_CUSTOM);
    EXPECT_EQ(OS::flush_disk_caches(), 1);
    EXPECT_FALSE(fs::is_symlink(Boot::CACHE_FILE));
}

TEST_F(OSTest, AnIncompleteDetectionThrowsAndANonRootProcessWritesNoCache) {
    Local rel(Boot::OS_RELEASE_FILE, file("os-release", "ID=arch\n"));
    Local rh(Boot::REDHAT_RELEASE_FILE, dir_ / "no-redhat-release");
    try {
        Boot::get_os_info(Boot::ACKNOWLEDGEMENT);
        // Reached when the call returns normally; without it a missing exception would pass
        // unnoticed.
        ADD_FAILURE() << "no throw";
    } catch (const Velmor::PlainError& e) {
        EXPECT_STREQ(e.what(), "Could not detect the operating system: distribution=arch major=(undef) minor=0 build=0");
    }
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to drop to another user";
    // Now a complete record. The modes set below let the unprivileged child enter the directory
    // and read the file.
    std::ofstream(Boot::OS_RELEASE_FILE) << "ID=debian\nVERSION_ID=12\n";
    ::chmod(dir_.path().c_str(), 0755);
    ::chmod(Boot::OS_RELEASE_FILE.c_str(), 0644);
    Local cache(Boot::CACHE_FILE, dir_ / "os.cache");
    // Giving up root with setresuid cannot be undone, so a child does it and the parent keeps its
    // rights for the cleanup.
    const pid_t child = ::fork();
    if (child == 0) {
        // Leaves through _exit, so the child runs no destructors or test teardown on what it
        // shares with the parent. Code 3 means the user could not be changed, 4 a wrong detection.
        if (::setresuid(65534, 65534, 65534) != 0) ::_exit(3);
        const bool ok = Boot::get_os_info(Boot::ACKNOWLEDGEMENT).major == "12";
        ::_exit(ok ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The raw wait status is 0 just for a normal exit with code 0; an exit code or a signal would
    // make it non-zero.
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(fs::is_symlink(Boot::CACHE_FILE));
}

TEST_F(OSTest, FactsOutsideTheTableAndFactsTheClassLacks) {
    // The factory is provided and the module registered before instance is asked for the record;
    // the assertion on class_name then makes sure the rest talks to Odd and not to the generic
    // class.
    Velmor::LoadModule::provide<OS::DistributionFactory>(
        "Velmor::OS::Oddos1", "new", [](OS::Record r) { return std::make_unique<Odd>(std::move(r)); });
    Velmor::LoadModule::register_module("Velmor::OS::Oddos1");
    OS::instance(OS::Record{"linux", "oddos", "1", "0", "0"});
    ASSERT_EQ(OS::instance().class_name(), "Velmor::OS::Oddos1");

    try {
        // Odd itself says it can answer this name, so the refusal comes from the fact table. The
        // message carries the name and the file of the caller, here this one.
        OS::fact("not_a_fact");
        ADD_FAILURE() << "no throw";
    } catch (const Velmor::PlainError& e) {
        EXPECT_NE(std::string(e.what()).find("not_a_fact"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("OS_test.cpp"), std::string::npos) << "the caller's location";
    }
    EXPECT_THROW(OS::fact("arch"), Velmor::PlainError);
    try {
        // A qualified name is accepted too, and the message shows it without its prefix.
        OS::fact("Velmor::OS::arch");
    } catch (const Velmor::PlainError& e) {
        EXPECT_STREQ(e.what(), "Velmor::OS::Oddos1 does not implement arch");
    }
    // A list with a null element.
    EXPECT_EQ(OS::list_contains_value("pretty_distro", Value()), 1);
    EXPECT_EQ(OS::list_contains_value("pretty_distro", Value("a")), 1);
    EXPECT_EQ(OS::list_contains_value("pretty_distro", Value("b")), 0);
}

TEST_F(OSTest, ListFactsAndScalarFacts) {
    OS::instance(OS::Record{"linux", "debian", "12", "0", "0"});
    EXPECT_EQ(OS::list_contains_value("dns_supported", Value("bind")), 1);
    // Null is found just where a list holds a null, as Odd's does; here it gives 0 and no
    // exception.
    EXPECT_EQ(OS::list_contains_value("dns_supported", Value()), 0);
    // A single text is not searched as a list of one, even though the value asked for equals it.
    EXPECT_THROW(OS::list_contains_value("base_distro", Value("debian")), Velmor::PlainError);
    EXPECT_EQ(OS::supported_methods().size(), OS::FACTS.size());
    // The table is kept in sorted order, so a new fact belongs in its place and not at the end.
    EXPECT_TRUE(std::is_sorted(OS::FACTS.begin(), OS::FACTS.end()));
}

TEST_F(OSTest, UnknownDistributionsGetTheGenericClass) {
    // An empty system name is filled in as "linux", which the record shows afterwards.
    OS::instance(OS::Record{"", "slackware", "15", "0", "0"});
    EXPECT_EQ(OS::instance().class_name(), OS::GENERIC_CLASS);
    EXPECT_EQ(OS::instance().record().os, "linux");
    OS::clear_cache_after_cloudlinux_update();
    // A distribution identifier that is no module name is no error either.
    OS::instance(OS::Record{"linux", "../../x", "1", "0", "0"});
    EXPECT_EQ(OS::instance().class_name(), OS::GENERIC_CLASS);
}

TEST_F(OSTest, EverySupportedDistributionAnswersEveryFact) {
    for (const auto& [name, major] : OS::All::supported_distros()) {
        OS::clear_cache_after_cloudlinux_update();
        std::string distro = name;
        // The table holds names as the classes spell them, while a record carries the lower-case
        // identifier: "Debian" and 12 become "debian" and "12", which must lead back to
        // Velmor::OS::Debian12.
        distro[0] = static_cast<char>(std::tolower(distro[0]));
        const auto& inst = OS::instance(OS::Record{"linux", distro, std::to_string(major), "0", "0"});
        EXPECT_EQ(inst.class_name(), "Velmor::OS::" + name + std::to_string(major));
        for (auto fact : OS::FACTS) EXPECT_TRUE(inst.can(fact)) << inst.class_name() << " " << fact;
        // No map value is itself mapped again: one look-up names the unit.
        for (const auto& [service, unit] : OS::systemd_service_name_map()) {
            EXPECT_EQ(OS::systemd_service_name_map().count(unit), 0u) << service << " -> " << unit;
        }
    }
}

TEST_F(OSTest, PrettyDistroLookUp) {
    // Works from the class name alone, with no distribution set. The display name is more than the
    // name split before its digits: Almalinux9 gains a capital L.
    EXPECT_EQ(OS::lookup_pretty_distro("Debian12"), "Debian 12");
    EXPECT_EQ(OS::lookup_pretty_distro("Almalinux9"), "AlmaLinux 9");
    // No number, zero, an unsupported release, no name, a foreign character and an empty text all
    // give an empty result, not an exception.
    for (const char* none : {"Debian", "Debian0", "Debian00", "Debian99", "12", "Deb-ian12", ""}) {
        EXPECT_EQ(OS::lookup_pretty_distro(none), std::nullopt) << none;
    }
}

TEST_F(OSTest, UbuntuAssertion) {
    OS::instance(OS::Record{"linux", "ubuntu", "22", "04", "3"});
    EXPECT_THROW(OS::assert_unreachable_on_ubuntu(), Velmor::PlainError);
    try {
        OS::assert_unreachable_on_ubuntu("not here");
    } catch (const Velmor::PlainError& e) {
        // A text passed in becomes the whole message, with nothing added.
        EXPECT_STREQ(e.what(), "not here");
    }
    OS::clear_cache_after_cloudlinux_update();
    OS::instance(OS::Record{"linux", "debian", "12", "0", "0"});
    EXPECT_NO_THROW(OS::assert_unreachable_on_ubuntu());
}

TEST_F(OSTest, ClearCacheOnlyUnderThePolicyTests) {
    OS::instance(OS::Record{"linux", "debian", "12", "0", "0"});
    // The refusal has to be checked first: the next step registers the policy module, and nothing
    // here takes that back.
    EXPECT_THROW(OS::clear_cache(), Velmor::PlainError);
    Velmor::LoadModule::register_module(OS::POLICY_MODULE);
    EXPECT_NO_THROW(OS::clear_cache());
}

// Whether systemd runs is read off the running system: its run-time
// directory, and the init process being systemd.
TEST_F(OSTest, SystemdIsRunningOnlyWhenItIsTheInitProcess) {
    fs::create_directories(dir_ / "run/systemd/system");
    // dir tells whether the run-time directory exists; a null comm means that the init process has
    // no such file. Both signs are needed for a yes.
    struct Case {
        bool dir;
        const char* comm;
        bool want;
    } cases[] = {
        {true, "systemd\n", true},
        {true, "init\n", false},
        {false, "systemd\n", false},
        {true, nullptr, false},
    };
    for (const auto& c : cases) {
        // The row's index, taken from its address, gives each case a directory of its own, so the
        // last row does not find a comm file left by an earlier one. This needs c to be a
        // reference.
        const std::string init = dir_ / ("init" + std::to_string(&c - cases));
        fs::create_directories(init);
        if (c.comm) std::ofstream(init + "/comm") << c.comm;
        Local d(OS::SYSTEMD_RUNTIME_DIR, c.dir ? dir_ / "run/systemd/system" : dir_ / "nothing");
        Local i(OS::INIT_PROCESS_DIR, init);
        EXPECT_EQ(OS::init_is_systemd(), c.want) << (c.comm ? c.comm : "(none)");
    }
    // The init's executable decides before its name, also once an upgrade
    // replaced its file.
    Local d(OS::SYSTEMD_RUNTIME_DIR, dir_ / "run/systemd/system");
    // The kernel appends " (deleted)" to the link of a running program whose file was replaced.
    // The comm file says init, which would give false, so a yes must come from the link.
    for (const char* exe : {"/usr/lib/systemd/systemd", "/usr/lib/systemd/systemd (deleted)"}) {
        const std::string init = dir_ / ("init-exe" + std::to_string(std::strlen(exe)));
        fs::create_directories(init);
        fs::create_symlink(exe, init + "/exe");
        std::ofstream(init + "/comm") << "init\n";
        Local i(OS::INIT_PROCESS_DIR, init);
        EXPECT_TRUE(OS::init_is_systemd()) << exe;
    }
}

// This machine's facts, each from its source.
TEST_F(OSTest, ThisMachine) {
    // Reads the real files directly, with no cache in between, as the yardstick for what the
    // facade reports.
    const auto release = Boot::read_release_files();
    ASSERT_TRUE(release);
    EXPECT_EQ(OS::distro(), release->distro) << "the distribution comes from the release file";
    EXPECT_EQ(OS::major(), release->major);
    std::ifstream comm("/proc/1/comm");
    std::string init;
    std::getline(comm, init);
    // In a container PID 1 is often another program, so the distribution's usual init system must
    // not decide the answer.
    if (init != "systemd") {
        EXPECT_FALSE(OS::is_systemd()) << "PID 1 is " << init << ": no systemd, whatever the distribution";
        EXPECT_EQ(OS::setup_tz_method(), "sysconfig");
    }
    if (OS::distro() == "debian") {
        EXPECT_EQ(OS::instance().class_name(), "Velmor::OS::Debian" + OS::major());
        EXPECT_EQ(OS::systemd_service_name_map().at("exim"), "exim4");
        EXPECT_EQ(OS::package_manager(), "apt");
        EXPECT_EQ(OS::package_manager_module(), "Apt");
        EXPECT_FALSE(OS::retry_rpm_cmd_no_tty_hack());
        EXPECT_EQ(OS::maillog_path(), "/var/log/mail.log");
        EXPECT_EQ(OS::cron_bin_path(), "/usr/sbin/cron");
        EXPECT_EQ(OS::base_distro(), "debian");
    }
    EXPECT_EQ(Velmor::OSSys::Bits::getbits(), 64);
    // The largest 64-bit unsigned number, 2^64 - 1.
    EXPECT_EQ(Velmor::OSSys::Bits::MAX_NATIVE_UNSIGNED, 18446744073709551615u);
}

}  // namespace

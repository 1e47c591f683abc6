/*
 * Checks how the enabled state of a service is worked out from disable files, Dovecot's protocol
 * list, a configuration key, installed probes and a loadable module. The fixture redirects the
 * paths and settings involved to a scratch directory or to memory, so a test sets up a state by
 * writing files or by replacing a value for its own scope. Answers are 1, 0 or, for an empty name,
 * -1. Probes and module entries outlive a single test, so the tests that replace them also put
 * them back. The last test covers how the database programs are looked up.
 */
#include "Velmor/Services/Enabled.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Velmor/Binaries.hpp"
#include "Velmor/Config/VlConfGuard.hpp"
#include "Velmor/DbUtils.hpp"
#include "Velmor/Dovecot/Constants.hpp"
#include "Velmor/FindBin.hpp"
#include "Velmor/LoadModule.hpp"
#include "Velmor/Local.hpp"
#include "Velmor/Server/Type/Role.hpp"
#include "Velmor/Services/Installed.hpp"
#include "Velmor/Services/StateModules.hpp"
#include "Velmor/Vigild/Config.hpp"
#include "Velmor/detail/Warn.hpp"
#include "tests/unit/support/FilesFixture.hpp"

namespace {

namespace E = Velmor::Services::Enabled;
namespace I = Velmor::Services::Installed;
using Velmor::Local;

struct EnabledTest : ::testing::Test {
    Velmor::test::ScratchDir dir;
    // Members are built in the order they are declared, so the scratch directory has to stand
    // before the overrides that take paths from it.
    Local<std::string> panel{E::DISABLE_DIR, dir / "panel"};
    Local<std::string> legacy{E::LEGACY_DISABLE_DIR, dir / "etc"};
    Local<std::string> vigild{Velmor::Vigild::Config::vigild_dir, dir / "vigild"};
    Local<std::string> protocols{Velmor::Dovecot::Constants::PROTOCOLS_FILE, dir / "protocols"};
    Local<std::string> dovecot{E::DOVECOT_CONF_FILE, dir / "dovecot.conf"};
    // Set to 0 rather than left as the host has it; imap is not installed once this is 1.
    Local<std::optional<int>> namesolo{Velmor::Server::Type::NAMESOLO_MODE, 0};
    Local<Velmor::Value> config{Velmor::Config::VlConfGuard::memory_only, Velmor::Value(Velmor::Object{})};
    std::vector<std::string> warnings;
    Local<std::function<void(const std::string&)>> warn{
        Velmor::detail::warn_handler, [this](const std::string& w) { warnings.push_back(w); }};

    void SetUp() override {
        for (const char* d : {"panel", "etc", "vigild"}) std::filesystem::create_directories(dir / d);
    }
    // An empty file under the service's name is enough to make a service without a probe count as
    // installed.
    void monitored(const std::string& service) { Velmor::test::put_file(dir / ("vigild/" + service), ""); }
};

TEST_F(EnabledTest, DisableFilesDecideOrdinaryServices) {
    EXPECT_EQ(E::is_enabled(""), -1);
    EXPECT_EQ(E::is_enabled("memcached"), 0);  // not installed: no probe, no monitor file
    monitored("memcached");
    EXPECT_EQ(E::is_enabled("memcached"), 1);
    // One disable file is enough, in either directory; here it is the legacy one.
    Velmor::test::put_file(dir / "etc/memcacheddisable", "");
    EXPECT_EQ(E::is_enabled("memcached"), 0);
    EXPECT_EQ(E::remove_disable_files("memcached"), 1);
    EXPECT_EQ(E::is_enabled("memcached"), 1);
    EXPECT_EQ(E::touch_disable_file("memcached"), true);
    EXPECT_TRUE(std::filesystem::exists(dir / "panel/memcacheddisable"));
    EXPECT_FALSE(std::filesystem::exists(dir / "etc/memcacheddisable"));  // only the first file is made
    // Touching again while the file exists is still a success.
    EXPECT_EQ(E::touch_disable_file("memcached"), true);
    // Exceptions to the installed test are decided by their files alone.
    EXPECT_EQ(E::is_enabled("logtrackd"), 1);
    Velmor::test::put_file(dir / "etc/logtrackddisable", "");
    EXPECT_EQ(E::is_enabled("logtrackd"), 0);
}

TEST_F(EnabledTest, ALinkOrDirectoryLeftInPlaceIsNotReportedEnabled) {
    monitored("memcached");
    ::symlink("/nowhere", (dir / "panel/memcacheddisable").c_str());
    // The result tells whether the service is free of disable files, not whether something was
    // deleted: the link stays and the answer is still 1.
    EXPECT_EQ(E::remove_disable_files("memcached"), 1);  // a dangling link disables nothing
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "panel/memcacheddisable"));
    // A directory of that name does exist, so it disables the service, and it is not removed; the
    // answer 0 keeps callers from reporting the service as enabled.
    std::filesystem::create_directory(dir / "etc/memcacheddisable");
    EXPECT_EQ(E::remove_disable_files("memcached"), 0);
    EXPECT_EQ(E::is_enabled("memcached"), 0);
    // A disable file that cannot be tested counts as absent, with a warning.
    ::rmdir((dir / "etc/memcacheddisable").c_str());
    ::unlink((dir / "panel/memcacheddisable").c_str());
    Velmor::test::put_file(dir / "etc/memcached", "");
    // With a regular file in the directory's place, looking below it fails with ENOTDIR instead of
    // the plain ENOENT of an absent file.
    Local legacy_file(E::LEGACY_DISABLE_DIR, dir / "etc/memcached");  // a path through a regular file
    EXPECT_EQ(E::is_enabled("memcached"), 1);
    EXPECT_FALSE(warnings.empty());
}

TEST_F(EnabledTest, NamesThatAreNoServiceNamesTouchNoFile) {
    for (const std::string name : {"../escape", "a/b", "x y", "."}) {
        EXPECT_EQ(E::get_files_for_service(name), std::nullopt) << name;
        EXPECT_EQ(E::touch_disable_file(name), std::nullopt) << name;
        EXPECT_EQ(E::remove_disable_files(name), std::nullopt) << name;
        EXPECT_FALSE(I::service_is_installed(name)) << name;
    }
    // Nothing may have been created on the way to the empty answers.
    EXPECT_TRUE(Velmor::test::list_dir(dir / "panel").empty());
}

TEST_F(EnabledTest, ProtocolListDecidesImapAndPop) {
    struct Case {
        std::string text;
        int imap, pop;
    } cases[] = {{"imap pop3 lmtp", 1, 1}, {"imap", 1, 0}, {"imap pop3\n", 1, 1},
                 {"imap\tpop3  lmtp\r\n", 1, 1}, {"pop3", 0, 1}, {"", 1, 1}};
    // Blanks, tabs and line ends all separate names, and an empty list enables both protocols
    // instead of neither.
    for (const auto& c : cases) {
        Velmor::test::put_file(dir / "protocols", c.text);
        EXPECT_EQ(E::is_enabled("imap"), c.imap) << c.text;
        EXPECT_EQ(E::is_enabled("pop"), c.pop) << c.text;
    }
    ::unlink((dir / "protocols").c_str());
    // With the protocols file gone the list comes from this file; the comment, the other setting
    // and the trailing blanks must not end up in the set.
    Velmor::test::put_file(dir / "dovecot.conf", "# mail\nprotocols: imap lmtp  \nlisten = *\n");
    EXPECT_EQ(E::get_dovecot_enabled_protocols(), (std::set<std::string>{"imap", "lmtp"}));
    EXPECT_EQ(E::is_enabled("lmtp"), 1);
    Velmor::test::put_file(dir / "dovecot.conf", "protocols: pop3\n");
    EXPECT_EQ(E::is_enabled("lmtp"), 0);  // depends on IMAP
    // No disable file for imap was created here, so the answer is about the kind of service, not
    // about what is on disk.
    EXPECT_TRUE(E::service_has_files("imap"));
    EXPECT_FALSE(E::service_has_files("mailman"));
}

TEST_F(EnabledTest, ConfigurationKeyNamesoloAndInstalledProbes) {
    Local<Velmor::Value> skip(Velmor::Config::VlConfGuard::memory_only, Velmor::Value(Velmor::Object{{"skipmailman", "1"}}));
    EXPECT_EQ(E::is_enabled("mailman"), 0);
    // This override is stacked on the previous one; leaving the scope undoes them in reverse
    // order. The string "0" has to count as false although it is not empty.
    Local<Velmor::Value> keep(Velmor::Config::VlConfGuard::memory_only, Velmor::Value(Velmor::Object{{"skipmailman", "0"}}));
    EXPECT_EQ(E::is_enabled("mailman"), 1);

    monitored("imap");
    Local solo(Velmor::Server::Type::NAMESOLO_MODE, std::optional<int>(1));
    EXPECT_FALSE(I::service_is_installed("imap"));  // the probe wins over the monitor file
    EXPECT_TRUE(I::service_is_installed("velmorlogd"));
    EXPECT_TRUE(I::service_is_installed("vlsrvd"));
    // The probe table is shared by the whole process, so the replacement is scoped to this test. A
    // false probe also makes the service count as disabled, with no disable file present.
    Local probe(I::probes()["exim"], I::Probe([] { return false; }));
    monitored("exim");
    EXPECT_FALSE(I::service_is_installed("exim"));
    EXPECT_EQ(E::is_enabled("exim"), 0);
}

TEST_F(EnabledTest, SpamDaemonModuleFailureWarnsAndCountsEnabled) {
    monitored("spamd");
    using Velmor::Services::StateModules::Answer;
    // Copied before the entry is replaced, because providing a new answer overwrites the
    // registered one.
    const Answer saved = *Velmor::LoadModule::find_entry<Answer>("Velmor::Services::Enabled::Spamd", "is_enabled");
    // Forces the service to count as installed, so that the outcome rests on the module alone.
    Local probe(I::probes()["spamd"], I::Probe([] { return true; }));
    Velmor::LoadModule::provide<Answer>("Velmor::Services::Enabled::Spamd", "is_enabled",
                                        [] () -> Velmor::Value { throw std::runtime_error("broken"); });
    EXPECT_EQ(E::is_enabled("spamd"), 1);
    // Puts the real answer back for later tests. The check above is an EXPECT, so a mismatch there
    // does not skip this line.
    Velmor::LoadModule::provide<Answer>("Velmor::Services::Enabled::Spamd", "is_enabled", saved);
    EXPECT_EQ(warnings.size(), 1u);
}

TEST(DbUtils, TheServerIsLookedForInItsOwnDirectoriesOnly) {
    Velmor::test::ScratchDir dir;
    std::filesystem::create_directories(dir / "path");
    // Executable and on the general search path, so only the separate directory list can be the
    // reason why the server is not found.
    Velmor::test::put_file(dir / "path/mysqld", "#!/bin/sh\n", 0755);
    Velmor::test::put_file(dir / "path/mysqldump", "#!/bin/sh\n", 0755);
    Local search(Velmor::FindBin::DEFAULT_SEARCH_PATHS, std::vector<std::string>{dir / "path"});
    Local own(Velmor::DbUtils::MYSQLD_DIRS, std::vector<std::string>{dir / "own"});
    // A path remembered from an earlier test would hide the search paths set here; the reset at
    // the end drops paths into this scratch directory.
    Velmor::FindBin::_reset_cache_for_tests();
    EXPECT_EQ(Velmor::DbUtils::find_mysqldump(), dir / "path/mysqldump");
    EXPECT_EQ(Velmor::DbUtils::find_mysqld(), std::nullopt);
    Velmor::FindBin::_reset_cache_for_tests();
}

}  // namespace

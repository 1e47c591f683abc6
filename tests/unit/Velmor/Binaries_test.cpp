/*
 * Checks how the name of a tool becomes a path, how tools are linked into the common and the
 * system directory, and how the newest PostgreSQL server is picked. The tests with the fixture put
 * ROOT on a scratch tree, so the paths they expect begin with that tree unless an override gives
 * another directory. They create only the files a case needs and then compare paths, links and
 * return values. Found PHP versions and found programs are remembered between calls, so those
 * caches are cleared around the tests and wherever a test changes the tree.
 */
#include "Velmor/Binaries.hpp"
#include "Velmor/DbUtils.hpp"
#include "Velmor/FindBin.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "Velmor/Local.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "tests/unit/support/FilesFixture.hpp"

namespace {

namespace B = Velmor::Binaries;
using Velmor::Local;

// Members are set up in this order and undone in reverse: root has to exist before ROOT can name
// it, and ROOT gets its old value back while root is still there.
struct BinariesTest : ::testing::Test {
    Velmor::test::ScratchDir root;
    Local<std::string> at{B::ROOT, root.path()};
    Local<bool> quiet{B::VERBOSE, false};
    // The PHP version found outlives a single test. Clearing it before and after keeps a version
    // from one scratch tree out of the next test, and out of tests without this fixture.
    void SetUp() override { B::_clear_php_cache(); }
    void TearDown() override { B::_clear_php_cache(); }
    void executable(const std::string& path) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        Velmor::test::put_file(path, "#!/bin/sh\n", 0755);
    }
};

TEST_F(BinariesTest, TablesHoldTheCountedEntriesAndEveryNameLookedUp) {
    // Adding or removing a table entry means changing the count here as well.
    EXPECT_EQ(B::system_bin_locations().size(), 118u);
    EXPECT_EQ(B::_get_thirdparty_binary_locations_static().size(), 26u);
    // None of these programs exists in the scratch tree: path() answers from its tables and does
    // not ask whether the file is there.
    for (const char* name : {"exim", "named", "nginx", "memcached", "dovecot", "ionice", "pdns_server", "clamd",
                             "spamd", "repoquery", "infocmp", "systemctl", "dpkg-query", "rpm"})
        EXPECT_NO_THROW(EXPECT_TRUE(B::path(name)) << name) << name;
    EXPECT_EQ(*B::path("exim"), root.path() + "/usr/sbin/exim");
    EXPECT_EQ(*B::path("rpm"), root.path() + "/bin/rpm");
}

TEST_F(BinariesTest, EmptyUnknownAndOverriddenNames) {
    EXPECT_EQ(B::path(""), std::nullopt);
    // The name "0" is treated like the empty one, as no name at all; another unknown name throws.
    EXPECT_EQ(B::path("0"), std::nullopt);
    EXPECT_THROW(B::path("no-such-tool"), Velmor::PlainError);
    // Not found is an answer of find(), the same one as for no name.
    EXPECT_EQ(B::find("no-such-tool"), std::nullopt);
    EXPECT_EQ(B::find(""), std::nullopt);
    EXPECT_EQ(B::find("exim"), B::path("exim"));
    EXPECT_EQ(*B::path("velmor-install"), root.path() + "/usr/bin/velmor-install");
    // An override names a directory, to which the tool's name is added: "/opt/git/bin" becomes
    // "/opt/git/bin/git". ROOT is not put in front.
    Local over(B::_OVERRIDES, {{"git", "/opt/git/bin"}, {"curl", "/opt/curl/bin"}});
    EXPECT_EQ(*B::path("git"), "/opt/git/bin/git");
    EXPECT_EQ(*B::path("curl"), "/opt/curl/bin/curl");  // the private tree before the system table
    EXPECT_EQ(B::dynamic_bin_location("other"), std::nullopt);
    // An empty name throws here, while path() and find() answer it with nullopt.
    EXPECT_THROW(B::dynamic_bin_location(""), Velmor::PlainError);
}

TEST_F(BinariesTest, SendmailLivesInTheGeneralDirectoryOnlyWhereItIsThere) {
    EXPECT_EQ(*B::path("sendmail"), root.path() + "/usr/sbin/sendmail");
    executable(root / "usr/bin/sendmail");
    // The second call sees the new file without any cache being cleared, so this choice is made
    // afresh each time.
    EXPECT_EQ(*B::path("sendmail"), root.path() + "/usr/bin/sendmail");
}

TEST_F(BinariesTest, MissingOptionalToolsAreNotReported) {
    Local verbose(B::VERBOSE, true);
    std::filesystem::create_directories(B::THIRD_PARTY_BIN());
    Velmor::test::CaptureFd out(1);
    EXPECT_EQ(B::symlink_into_3rdparty_bin(), 1);
    const std::string log = out.text();
    // Standard output is given back before the first expectation, so that the messages of a
    // failure reach the terminal.
    out.restore();
    for (const auto& name : B::optional_binaries()) {
        // The quotes are part of the search, or a name that is contained in a longer one would be
        // found by mistake.
        EXPECT_EQ(log.find("“" + name + "”"), std::string::npos) << name << "\n" << log;
        // Optional tools are ones the link step would link.
        const auto dir = B::thirdparty_binary_locations().at(name);
        EXPECT_TRUE(dir != B::THIRD_PARTY_BIN() && dir != B::SYSTEM_BIN()) << name;
    }
    EXPECT_NE(log.find("“php”"), std::string::npos) << log;
    EXPECT_NE(log.find("“velmor-cpan”"), std::string::npos) << log;
}

TEST_F(BinariesTest, PhpToolsFollowTheInstalledPhp) {
    // With no PHP in the tree the answer falls back to 74. The argument true asks for the form
    // without the dot.
    EXPECT_EQ(B::get_php_version(true), "74");
    EXPECT_EQ(*B::path("php"), root.path() + "/usr/local/velmor/3rdparty/php/74/bin/php");
    executable(root / "usr/local/velmor/3rdparty/php/81/bin/php");
    // Without this the remembered 74 could still be the answer after 81 has appeared.
    B::_clear_php_cache();
    EXPECT_EQ(B::get_php_version(true), "81");
    EXPECT_EQ(B::get_php_version(), "8.1");
    EXPECT_EQ(*B::path("phpize"), root.path() + "/usr/local/velmor/3rdparty/php/81/bin/phpize");
    // The prefix is the tool's path without its "/bin/php" end.
    EXPECT_EQ(*B::get_prefix("php"), root.path() + "/usr/local/velmor/3rdparty/php/81");
    EXPECT_EQ(B::get_prefix("ls"), std::nullopt);
}

TEST_F(BinariesTest, LinkingIntoTheCommonDirectory) {
    const std::string bin = B::THIRD_PARTY_BIN();
    std::filesystem::create_directories(bin);
    executable(B::VELMOR_SCRIPTVM_BIN() + "/velmor-perl");
    executable(B::VELMOR_SCRIPTVM_BIN() + "/velmor-cpan");
    executable(B::VELMOR_SCRIPTVM_SBIN() + "/velmor-scriptvm-check");
    ::symlink((B::VELMOR_SCRIPTVM_BIN() + "/velmor-perl").c_str(), (bin + "/velmor-perl").c_str());
    ::symlink("/elsewhere", (bin + "/velmor-cpan").c_str());
    // The third of three starting states: a right link, a link that leads elsewhere, and a plain
    // file in the way. All three must end as links to the tool.
    Velmor::test::put_file(bin + "/velmor-scriptvm-check", "plain file");
    EXPECT_EQ(B::symlink_into_3rdparty_bin(), 1);  // missing tools are reported, not failed
    EXPECT_EQ(std::filesystem::read_symlink(bin + "/velmor-cpan"), B::VELMOR_SCRIPTVM_BIN() + "/velmor-cpan");
    EXPECT_EQ(std::filesystem::read_symlink(bin + "/velmor-scriptvm-check"),
              B::VELMOR_SCRIPTVM_SBIN() + "/velmor-scriptvm-check");
    EXPECT_EQ(std::filesystem::read_symlink(bin + "/velmor-perl"), B::VELMOR_SCRIPTVM_BIN() + "/velmor-perl");
    EXPECT_FALSE(std::filesystem::exists(bin + "/git"));  // already in the common directory
}

TEST_F(BinariesTest, LinkingIntoTheSystemDirectoryNeverReplaces) {
    std::filesystem::create_directories(B::SYMLINK_SYSTEM_DIR());
    executable(B::THIRD_PARTY_BIN() + "/git");
    executable(B::THIRD_PARTY_BIN() + "/pigz");
    executable(B::THIRD_PARTY_BIN() + "/convert");
    // Here a plain file in the way must survive, contrary to the common directory, where it is
    // replaced.
    Velmor::test::put_file(B::SYMLINK_SYSTEM_DIR() + "/pigz", "theirs");
    EXPECT_EQ(B::symlink_thirdparty_into_system_bin(), 1);
    EXPECT_EQ(*Velmor::test::get_file(B::SYMLINK_SYSTEM_DIR() + "/pigz"), "theirs");
    EXPECT_EQ(std::filesystem::read_symlink(B::SYMLINK_SYSTEM_DIR() + "/git"), B::THIRD_PARTY_BIN() + "/git");
    ::unlink((B::SYMLINK_SYSTEM_DIR() + "/git").c_str());
    ::symlink("/nowhere", (B::SYMLINK_SYSTEM_DIR() + "/git").c_str());
    // A check that follows links would call this name free, but the link itself still takes it up.
    // Nothing is replaced, and the result is 0.
    EXPECT_EQ(B::symlink_thirdparty_into_system_bin(), 0);  // a dangling link blocks the new one
}

TEST_F(BinariesTest, DatabaseProgramsAreNotInTheFixedTables) {
    for (const char* name : {"mysql", "mysqld", "mysqladmin", "mysqldump", "psql", "postgres", "pg_dump"})
        EXPECT_THROW(B::path(name), Velmor::PlainError) << name;
}

TEST(DbUtils, ThePostgresServerOfTheNewestVersionByNumber) {
    Velmor::test::ScratchDir dir;
    // As text "9.6" would come last; by number 15.2 is the highest. "notes" has a server too, but
    // is no version.
    for (const char* version : {"9.6", "15", "10", "15.2", "notes"}) {
        std::filesystem::create_directories(dir / ("lib/" + std::string(version) + "/bin"));
        Velmor::test::put_file(dir / ("lib/" + std::string(version) + "/bin/postgres"), "#!/bin/sh\n", 0755);
    }
    // The search path names a directory that does not exist, so a PostgreSQL installed on this
    // machine cannot be found in place of the scratch ones.
    Local search(Velmor::FindBin::DEFAULT_SEARCH_PATHS, std::vector<std::string>{dir / "path"});
    Local lib(Velmor::DbUtils::POSTGRES_LIB_DIR, dir / "lib");
    Velmor::FindBin::_reset_cache_for_tests();
    EXPECT_EQ(Velmor::DbUtils::find_postmaster(), dir / "lib/15.2/bin/postgres");
    Velmor::FindBin::_reset_cache_for_tests();
}

}  // namespace

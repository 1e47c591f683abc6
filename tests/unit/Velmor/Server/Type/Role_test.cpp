/*
 * Points the role touch files and the global cache at a scratch directory, then checks what
 * services, roles and profiles answer as files there come and go. A touch file turns its role off;
 * Postgres also needs a flag in a cache file. Answers are remembered, so a test that changes a
 * file after asking must call reset() before it asks again. The current profile follows from the
 * set of enabled roles, which is why the profile test works by disabling roles.
 */
#include "Velmor/Server/Type/Role.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Velmor/GlobalCache.hpp"
#include "Velmor/Local.hpp"
#include "Velmor/Server/Type/Profile.hpp"
#include "Velmor/Server/Type/Profile/Roles.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "tests/unit/support/FilesFixture.hpp"

namespace {

namespace T = Velmor::Server::Type;
namespace P = Velmor::Server::Type::Profile;
namespace R = Velmor::Server::Type::Profile::Roles;
using Velmor::Local;

// The overrides are declared after dir and so are destroyed before it: the paths stop pointing
// into the scratch directory before that goes. They are optional because their values need dir and
// are set only in SetUp().
struct RolesTest : ::testing::Test {
    Velmor::test::ScratchDir dir;
    std::optional<Local<std::string>> touch_dir, cache_dir;

    void SetUp() override {
        touch_dir.emplace(T::Role::TouchFileRole::ROLES_TOUCHFILE_BASE_PATH, dir / "roles");
        cache_dir.emplace(Velmor::GlobalCache::PRODUCT_CONF_DIR, dir / "cache");
        std::filesystem::create_directories(dir / "roles");
        std::filesystem::create_directories(dir / "cache");
        // Drops answers an earlier test in this process may have left, now that the paths have
        // changed.
        reset();
    }
    // Runs while the overrides are still in force, as members are destroyed after TearDown().
    void TearDown() override { reset(); }
    // Role answers, availability, the global cache and the current profile are remembered
    // separately; clearing only some would let an old answer come back through another.
    static void reset() {
        T::Role::EnabledCache::_unset_all();
        T::Role::_clear_available_cache();
        Velmor::GlobalCache::clearcache();
        P::_reset_cache();
    }
    void disable(const std::string& short_name) {
        // The file is empty because its presence alone counts. Nothing is cleared here: a role
        // already asked about keeps its answer until reset().
        Velmor::test::put_file(dir / ("roles/" + T::role_settings(short_name)->TOUCHFILE), "");
    }
    void postgres_available(bool yes) {
        Velmor::test::put_file(dir / "cache/postgresql.json",
                               std::string("{\"data\":{\"available\":") + (yes ? "1" : "0") + "}}");
        // Access and modification time are both set to a fixed moment in 2033, ahead of the clock,
        // so the file's time does not tell a second write from the first.
        const struct timespec later[2] = {{2000000000, 0}, {2000000000, 0}};
        ::utimensat(AT_FDCWD, (dir / "cache/postgresql.json").c_str(), later, 0);
    }
};

TEST_F(RolesTest, ServicesOfNoRoleAreAllowedWithoutLookingAtTouchFiles) {
    // A touch path that cannot even be tested would throw if it were read.
    ::symlink("loop", (dir / "roles/loop").c_str());
    ::symlink("loop", (dir / "roles/loop").c_str());
    // loop is a symbolic link to itself, so a path through it fails with ELOOP, which says neither
    // that the file exists nor that it is missing.
    Local ftp(T::role_settings("FTP")->TOUCHFILE, dir / "roles/loop/x");
    EXPECT_EQ(R::is_service_allowed("no-role-lists-this"), 1);
    EXPECT_THROW(R::is_service_allowed("ftpd"), Velmor::Exception);
}

TEST_F(RolesTest, AServiceOfTwoRolesNeedsOneEnabled) {
    EXPECT_EQ(R::is_service_allowed("exim"), 1);
    disable("MailSend");
    reset();
    // One of exim's two roles is off by now, yet the other still allows the service.
    EXPECT_EQ(R::is_service_allowed("exim"), 1);
    disable("MailLocal");
    reset();
    EXPECT_EQ(R::is_service_allowed("exim"), 0);
    disable("FTP");
    // Works without a reset(), because FTP is first asked about after its touch file exists.
    for (const auto& s : T::role("FTP")->SERVICES()) EXPECT_EQ(R::is_service_allowed(s), 0) << s;
}

TEST_F(RolesTest, PostgresNeedsTheGlobalCacheFlag) {
    EXPECT_EQ(R::is_service_allowed("postgresql"), 0);  // no cache file: unavailable
    reset();
    postgres_available(false);
    EXPECT_EQ(R::is_service_allowed("postgresql"), 0);
    reset();
    postgres_available(true);
    EXPECT_EQ(R::is_service_allowed("postgresql"), 1);
    reset();
    // The cache file still says available, so the touch file alone turns the answer to 0.
    disable("Postgres");
    EXPECT_EQ(R::is_service_allowed("postgresql"), 0);
}

TEST_F(RolesTest, AnswersAreKeptUntilTheCacheIsCleared) {
    EXPECT_EQ(T::role("DNS")->is_enabled(), 1);
    disable("DNS");
    // The touch file exists by now, but the answer from the first call is still given.
    EXPECT_EQ(T::role("DNS")->is_enabled(), 1);
    // Only this one entry is dropped, under the full class name; the next call looks at the touch
    // file again and finds the role off.
    EXPECT_EQ(T::Role::EnabledCache::unset("Velmor::Server::Type::Role::DNS"), 1);
    EXPECT_EQ(T::role("Velmor::Server::Type::Role::DNS")->is_enabled(), 0);
    // A value of 2 and a key that is no class name both throw, so neither gets into the cache.
    EXPECT_THROW(T::Role::EnabledCache::set("Velmor::Server::Type::Role::DNS", 2), Velmor::PlainError);
    EXPECT_THROW(T::Role::EnabledCache::get("not a class"), Velmor::PlainError);
    try {
        T::role("DNS")->verify_enabled();
        ADD_FAILURE();
    } catch (const Velmor::Exception& e) {
        EXPECT_TRUE(e.isa("Velmor::Exception::Roles::NotEnabled"));
    }
}

TEST_F(RolesTest, VerifyAndMatchWords) {
    disable("FTP");
    EXPECT_EQ(R::is_role_enabled("MailSend"), 1);
    EXPECT_EQ(R::is_role_enabled("Velmor::Server::Type::Role::MailSend"), 1);
    // FTP is off and DNS is on, so the same pair passes with "any" and throws with "all".
    EXPECT_NO_THROW(R::verify_roles_enabled(std::vector<std::string>{"FTP", "DNS"}, "any"));
    EXPECT_THROW(R::verify_roles_enabled(std::vector<std::string>{"FTP", "DNS"}, "all"), Velmor::Exception);
    EXPECT_THROW(R::verify_roles_enabled(std::vector<std::string>{"FTP", "DNS"}), Velmor::Exception);  // "all" by default
    // An empty list passes even with "any", although no role in it is enabled.
    EXPECT_NO_THROW(R::verify_roles_enabled(std::vector<std::string>{}, "any"));
    // DNS is enabled, so it is the unknown word itself that throws.
    EXPECT_THROW(R::verify_roles_enabled(std::vector<std::string>{"DNS"}, "most"), Velmor::Exception);
    // The same test as verify_roles_enabled(), but the outcome is returned as 1 or 0 and not
    // thrown.
    EXPECT_EQ(R::are_roles_enabled({"FTP", "DNS"}, "any"), 1);
    EXPECT_EQ(R::are_roles_enabled({"FTP", "DNS"}, "all"), 0);
    EXPECT_TRUE(R::get_optional_roles_for_profile("STANDARD").empty());
    EXPECT_EQ(R::get_optional_roles_for_profile("DNSNODE").size(), 2u);
    EXPECT_THROW(R::get_optional_roles_for_profile("NOPE"), Velmor::Exception);
    EXPECT_THROW(T::role("NoSuchRole"), Velmor::Exception);
}

TEST_F(RolesTest, CurrentProfileFollowsTheEnabledRoles) {
    postgres_available(true);
    EXPECT_EQ(P::get_current_profile(), "STANDARD");
    EXPECT_TRUE(P::get_disabled_roles_for_profile("STANDARD").empty());
    // Holds full class names, while disable() takes short ones: the loop below cuts each after its
    // last colon, so that "Velmor::Server::Type::Role::DNS" becomes "DNS".
    const auto mail_disabled = P::get_disabled_roles_for_profile("MAILNODE");
    EXPECT_EQ(mail_disabled.size(), 4u);
    EXPECT_THROW(P::get_disabled_roles_for_profile("NOPE"), Velmor::PlainError);

    // Only the mail node's roles: a mail node.  One more role: standard.
    for (const auto& cls : mail_disabled) disable(cls.substr(cls.rfind(':') + 1));
    reset();
    EXPECT_EQ(P::get_current_profile(), "MAILNODE");
    // One match in the list is enough; the current profile need not be all of them.
    EXPECT_EQ(P::current_profile_matches(std::vector<std::string>{"MAILNODE", "DNSNODE"}), 1);
    ::unlink((dir / ("roles/" + T::role_settings("FTP")->TOUCHFILE)).c_str());
    // Without this the remembered MAILNODE would be returned again, though FTP's touch file is
    // gone.
    reset();
    EXPECT_EQ(P::get_current_profile(), "STANDARD");
    EXPECT_EQ(P::current_profile_matches(std::vector<std::string>{"MAILNODE", "DNSNODE"}), 0);
}

TEST_F(RolesTest, DescriptionsAreMergedAndRemovedAgain) {
    EXPECT_FALSE(P::get_meta_with_descriptions().at("MAILNODE").descriptions.empty());
    // Asked after the call with descriptions on purpose: the merged texts must not stay behind in
    // the plain data.
    EXPECT_TRUE(P::get_meta().at("MAILNODE").descriptions.empty());
    const auto subs = P::get_service_subdomains_for_profile("MAILNODE");
    EXPECT_NE(std::find(subs.begin(), subs.end(), "webmail"), subs.end());
}

TEST_F(RolesTest, NamesoloFollowsTheMarkerFile) {
    Local marker(T::NAMESOLO_FILE, dir / "namesolo");
    // No reset() comes between these calls, so the marker has to be looked up anew each time and
    // its answer not remembered.
    EXPECT_EQ(T::is_namesolo(), 0);
    Velmor::test::put_file(dir / "namesolo", "");
    EXPECT_EQ(T::is_namesolo(), 1);
    ::unlink((dir / "namesolo").c_str());
    EXPECT_EQ(T::is_namesolo(), 0);
}

}  // namespace

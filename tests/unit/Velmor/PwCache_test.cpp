/*
 * Runs the password-entry lookups on passwd and shadow files written to a scratch directory, and
 * holds some of the answers against those of fgetpwent on the same file. The fixture points
 * CONF_DIR at that directory and empties the process-wide cache, which the lookups then fill under
 * keys such as "0:ab" for a name and "2:10000" for a user ID. Many results depend on what was
 * looked up earlier, so the order of calls within a test is part of what it checks. Several tests
 * must start as the superuser and drop their IDs in a child, so that the test process keeps its
 * own.
 */
#include "Velmor/PwCache.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "Velmor/Local.hpp"
#include "Velmor/PwCache/Cache.hpp"
#include "Velmor/PwCache/Find.hpp"
#include "Velmor/PwCache/Helpers.hpp"
#include "Velmor/PwCache/Load.hpp"
#include "Velmor/PwCache/Validate.hpp"
#include "Velmor/PwUtils.hpp"
#include "Velmor/detail/Warn.hpp"
#include "tests/unit/support/FilesFixture.hpp"

namespace {

namespace Pw = Velmor::PwCache;
using Velmor::Local;

// A long comment pushes later lines across the 131072-byte read chunks.
const std::string kFiller(140000, 'g');

// The odd lines each carry a case: a second user ID 0, a line without fields, "ab" as the start of
// "abc" and 1000 as the start of 10000, a repeated name, a user ID that is not a number. The
// filler makes one line longer than a whole chunk, so "Mixed" and the lines behind it are reached
// only after further reads. The last line has no newline and must still be found.
std::string passwd_text() {
    return "root:x:0:0:root:/root:/bin/bash\n"
           "toor:x:0:0:second superuser:/root2:/bin/sh\n"
           "junk line without fields\n"
           "ab:x:1000:1000:AB:/home/ab:/bin/sh\n"
           "abc:x:10000:10000:ABC:/home/abc:/bin/sh\n"
           "padding:x:2000:2000:" + kFiller + ":/home/padding:/bin/sh\n"
           "Mixed:x:3000:3000:Mixed Case:/home/Mixed:/bin/sh\n"
           "ab:x:1001:1001:duplicate:/home/ab2:/bin/sh\n"
           "bad:x:notanumber:1:Bad:/home/bad:/bin/sh\n"
           "last:x:4000:4000:no line end:/home/last:/bin/false";
}

struct PwCacheTest : ::testing::Test {
    Velmor::test::ScratchDir dir;
    std::optional<Local<std::string>> conf;
    std::vector<std::string> warnings;
    // Declared after warnings and so destroyed before it, because the handler given to it appends
    // to that vector.
    std::optional<Local<std::function<void(const std::string&)>>> capture;

    void SetUp() override {
        Velmor::test::put_file(dir / "passwd", passwd_text());
        // Both hashes contain "hash", the text by which a later test recognises a leaked one.
        Velmor::test::put_file(dir / "shadow",
                               "root:$6$roothash:19000:0:99999:7:::\nab:$6$abhash:19001:0:88888:7:::\n", 0600);
        conf.emplace(Pw::Helpers::CONF_DIR, dir.path());
        capture.emplace(Velmor::detail::warn_handler,
                        std::function<void(const std::string&)>([this](const std::string& w) { warnings.push_back(w); }));
        Pw::Helpers::deinit();
        Pw::Cache::clear();
    }
    void TearDown() override { Pw::Cache::clear(); }

    // Sets the times explicitly, because two writes in quick succession could leave times that do
    // not differ. A failed ASSERT here returns from this helper, not from the test that called it.
    void touch(const std::string& name, std::time_t when) {
        const struct timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir / name).c_str(), times, 0), 0);
    }
};

// The same files read by the C library's own parser.
std::optional<struct passwd> glibc_entry(const std::string& path, const std::function<bool(const passwd&)>& match,
                                         std::string& storage) {
    FILE* f = std::fopen(path.c_str(), "re");
    if (!f) return std::nullopt;
    std::optional<struct passwd> found;
    while (const struct passwd* pw = ::fgetpwent(f)) {
        if (match(*pw)) {
            // fgetpwent reuses one static buffer, so the name and directory are copied into the
            // caller's storage as one string with a NUL between them. For "ab" and "/home/ab" the
            // directory starts at offset 3. The result points into storage, which must outlive it
            // unchanged; the other string fields still point at the static buffer and must not be
            // used.
            storage = std::string(pw->pw_name) + '\0' + pw->pw_dir;
            found = *pw;
            found->pw_name = storage.data();
            found->pw_dir = storage.data() + std::strlen(storage.data()) + 1;
            break;
        }
    }
    std::fclose(f);
    return found;
}

TEST_F(PwCacheTest, LookupsAgreeWithTheCLibraryOnTheSameFile) {
    // The name "toor" cannot be in this list: the loop goes from name to user ID and back, and
    // user ID 0 leads to "root".
    for (const std::string name : {"root", "ab", "abc", "padding", "Mixed", "last"}) {
        std::string storage;
        const auto libc = glibc_entry(dir / "passwd", [&](const passwd& p) { return name == p.pw_name; }, storage);
        ASSERT_TRUE(libc) << name;
        const auto ours = Pw::getpwnam_noshadow(name);
        ASSERT_TRUE(ours) << name;
        EXPECT_EQ(ours->uid(), libc->pw_uid) << name;
        EXPECT_EQ(ours->dir(), libc->pw_dir) << name;
        const auto by_uid = Pw::getpwuid_noshadow(libc->pw_uid);
        ASSERT_TRUE(by_uid) << name;
        EXPECT_EQ(by_uid->name(), name);
    }
    EXPECT_EQ(Pw::getpwnam_uid("abc"), 10000u);
    EXPECT_EQ(Pw::getpwuid_name(1000), "ab");
    EXPECT_EQ(Pw::getpwuid(10000)->name(), "abc");  // 1000 is not a prefix match of 10000
}

// The names fail for different reasons: "a" is only the start of "ab", "ABC" differs in case,
// "bad" has a user ID that is not a number, "junk" begins a line without fields, and "ab:" would
// match the raw text of a line if it were compared unchecked.
TEST_F(PwCacheTest, UnknownDamagedOrInvalidNamesFindNothing) {
    for (const std::string name : {"a", "ABC", "a.b", "a b", "a/b", "ab:", "", "bad", "junk", "..", "-"})
        EXPECT_FALSE(Pw::getpwnam_noshadow(name)) << name;
    EXPECT_FALSE(Pw::getpwuid(424242));
    EXPECT_TRUE(Pw::getpwnam_noshadow("ab"));
    EXPECT_EQ(Pw::getpwnam_noshadow("ab")->uid(), 1000u);  // the first of two lines wins
}

TEST_F(PwCacheTest, SecondSuperuserIsCachedUnderItsNameOnly) {
    EXPECT_EQ(Pw::getpwnam_noshadow("toor")->dir(), "/root2");
    // Had the lookup by name also filled the key of user ID 0, the next line would answer "toor",
    // although the first line with that ID is root's.
    EXPECT_FALSE(Pw::Cache::get_cache().contains("2:0"));
    EXPECT_EQ(Pw::getpwuid_name(0), "root");
    EXPECT_EQ(Pw::Load::load("2:0")->contents->name(), "root");
    // Emptied so that "toor" is the first superuser entry loaded, with no root entry there to be
    // mistaken for it.
    Pw::Cache::clear();
    Pw::getpwnam_noshadow("toor");
    EXPECT_EQ(Pw::Load::load("0:toor")->contents->name(), "toor");
}

TEST_F(PwCacheTest, SuperuserGetsTheShadowFieldsAndAnUnprivilegedCallerNever) {
    ASSERT_EQ(::geteuid(), 0u);
    // This entry has no hash, so the full lookup below must not be content with finding it in the
    // cache.
    Pw::getpwnam_noshadow("ab");  // cached without the shadow file first
    const auto rec = Pw::getpwnam("ab");
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->passwd(), "$6$abhash");
    // Both numbers come from ab's shadow line: 7 is its sixth field and 19001 its third. Without
    // the shadow file both are -1, as the child below expects.
    EXPECT_EQ(rec->num[0], 7);
    EXPECT_EQ(rec->num[1], 19001);
    EXPECT_FALSE(Pw::Cache::is_safe());
    // The cache counts as unsafe while it holds a hash. This call keeps the entry but puts the
    // placeholder in the place of the hash.
    Pw::Cache::pwmksafecache();
    EXPECT_EQ(Pw::Cache::get_cache().at("0:ab")->contents->passwd(), Pw::PASSWORD_PLACEHOLDER);

    // The child starts with a copy of this process's memory, so the cache is emptied to make it
    // read the files itself. The mode set next lets it reach them after it has given up its
    // rights.
    Pw::Cache::clear();
    ::chmod(dir.path().c_str(), 0755);
    const int rc = Velmor::test::run_in_child([] {
        // The group IDs go first, because a process that has given up the superuser's ID may no
        // longer change them. The exit codes tell the failures apart: 2 for the IDs, 3 for no
        // entry, 4 for shadow data in the entry.
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) return 2;
        const auto r = Pw::getpwnam("ab");
        if (!r) return 3;
        return r->passwd() == "x" && r->num[0] == -1 && r->num[1] == -1 ? 0 : 4;
    });
    EXPECT_EQ(rc, 0);
}

// Two names share user ID 1001, and one name has the user IDs 1002 and 1003. A key must give the
// first line that matches it, even when the other line is already in the cache.
TEST_F(PwCacheTest, EachKeyAnswersWhatTheCLibraryAnswersWhateverWasLookedUpBefore) {
    Velmor::test::put_file(dir / "passwd", "root:x:0:0:root:/root:/bin/sh\n"
                                           "bob:x:1001:1001::/home/bob:/bin/sh\n"
                                           "bobftp:x:1001:1001::/srv/ftp:/bin/sh\n"
                                           "dup:x:1002:1002::/home/dup:/bin/sh\n"
                                           "dup:x:1003:1003::/home/dup2:/bin/sh\n");
    std::string storage;
    // Both helpers write to the same storage, so the name returned here is good only until the
    // next call of either one. They dereference the result unchecked and must be asked for entries
    // that exist.
    const auto by_uid = [&](uid_t uid) {
        return glibc_entry(dir / "passwd", [uid](const passwd& p) { return p.pw_uid == uid; }, storage)->pw_name;
    };
    const auto by_name = [&](const std::string& name) {
        return glibc_entry(dir / "passwd", [&](const passwd& p) { return name == p.pw_name; }, storage)->pw_uid;
    };
    // The second line of a user ID, or of a name, looked up first.
    for (const bool shadow : {false, true}) {
        SCOPED_TRACE(shadow ? "with the shadow file" : "without");
        // Without this the second round would find the keys already filled by the first, and the
        // order of lookups would no longer matter.
        Pw::Cache::clear();
        // Loads the second line of user ID 1001. The next two lookups must still answer "bob".
        EXPECT_EQ((shadow ? Pw::getpwnam("bobftp") : Pw::getpwnam_noshadow("bobftp"))->dir(), "/srv/ftp");
        EXPECT_EQ(Pw::getpwuid_name(1001), by_uid(1001));
        EXPECT_EQ((shadow ? Pw::getpwuid(1001) : Pw::getpwuid_noshadow(1001))->name(), "bob");
        // Loads the second "dup" line by its user ID. The name "dup" must still give 1002
        // afterwards, not 1003.
        EXPECT_EQ((shadow ? Pw::getpwuid(1003) : Pw::getpwuid_noshadow(1003))->dir(), "/home/dup2");
        EXPECT_EQ(Pw::getpwnam_uid("dup"), by_name("dup"));
        EXPECT_EQ(Pw::getpwnam_uid("dup"), 1002u);
    }
}

TEST_F(PwCacheTest, NoCacheHandsAnEncryptedPasswordToAnUnprivilegedEffectiveUser) {
    // Fills the cache with hashes on purpose and does not empty it, so each child inherits them in
    // memory and must not hand them out.
    ASSERT_EQ(Pw::getpwnam("ab")->passwd(), "$6$abhash");
    ASSERT_EQ(Pw::getpwuid(0)->passwd(), "$6$roothash");
    ::chmod(dir.path().c_str(), 0755);
    // Dropped for good, and only the effective user (the real one stays
    // the superuser).
    for (const bool for_good : {true, false}) {
        SCOPED_TRACE(for_good ? "all IDs" : "effective ID");
        const int rc = Velmor::test::run_in_child([for_good] {
            // In both arms a true result means that a call failed. The second arm changes the
            // effective user alone, so the decision cannot rest on the real ID.
            if (for_good ? ::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0
                         : ::setresuid(0, 65534, 0) != 0)
                return 2;
            // Asks by name and by user ID for both accounts, since each way uses its own cache
            // key.
            for (const auto& r : {Pw::getpwnam("ab"), Pw::getpwuid(1000), Pw::getpwuid(0), Pw::getpwnam("root")}) {
                if (!r) return 3;
                if (r->passwd().find("hash") != std::string::npos || r->num[0] != -1 || r->num[1] != -1) return 4;
            }
            return 0;
        });
        EXPECT_EQ(rc, 0);
    }
}

TEST_F(PwCacheTest, ChangedPasswordFileIsReadAgainExceptForFixedKeys) {
    // The three versions of the file get times 100 seconds apart, so that a change shows however
    // fast the test runs.
    touch("passwd", 1000000000);
    EXPECT_EQ(Pw::gethomedir("ab"), "/home/ab");
    EXPECT_EQ(Pw::getpwnam_noshadow("root")->dir(), "/root");
    Velmor::test::put_file(dir / "passwd", "root:x:0:0:root:/newroot:/bin/sh\nab:x:1000:1000:AB:/home/moved:/bin/sh\n");
    touch("passwd", 1000000100);
    // The key of "ab" is checked against the file's time, so this lookup notices the change. It
    // has to come before the one for root, which would not notice it.
    EXPECT_EQ(Pw::getpwnam_noshadow("ab")->dir(), "/home/moved");
    EXPECT_EQ(Pw::getpwnam_noshadow("root")->dir(), "/newroot");  // the cache was emptied by the change
    Velmor::test::put_file(dir / "passwd", "root:x:0:0:root:/third:/bin/sh\n");
    touch("passwd", 1000000200);
    // Only root is asked for after the third write, so no checked key has noticed the change and
    // emptied the cache.
    EXPECT_EQ(Pw::getpwnam_noshadow("root")->dir(), "/newroot");  // a fixed key is not checked
}

TEST_F(PwCacheTest, FindComparesWithoutCaseButReturnsTheLineAsItStands) {
    const auto fd = ::open((dir / "passwd").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Field 0 is the name. The value is given in lower case and the line has "Mixed", so the match
    // must ignore case while the returned fields keep it.
    const auto fields = Pw::Find::field_with_value_in_pw_file(fd, 0, "mixed", true);
    ::close(fd);
    ASSERT_TRUE(fields);
    EXPECT_EQ((*fields)[5], "/home/Mixed");
}

TEST_F(PwCacheTest, NormalizeToUid) {
    EXPECT_EQ(Velmor::PwUtils::normalize_to_uid("abc"), 10000u);
    // No line has this user ID, so a string of digits is taken as the ID itself and need not
    // belong to an account.
    EXPECT_EQ(Velmor::PwUtils::normalize_to_uid("12345"), 12345u);
    // The last value has only digits but does not fit a 32-bit user ID, whose largest value is
    // 4294967295. It must be refused, not cut down to some other user's ID.
    for (const auto& [user, type] : std::vector<std::pair<std::string, std::string>>{
             {"", "Params::Missing"}, {"nobody-here", "Users::NotFound"}, {"99999999999", "Params::Invalid"}}) {
        try {
            Velmor::PwUtils::normalize_to_uid(user);
            ADD_FAILURE() << user;
        } catch (const Velmor::Exception& e) {
            EXPECT_TRUE(e.isa("Velmor::Exception::" + type)) << user << ": " << e.type();
        }
    }
}

TEST_F(PwCacheTest, ValidationTrustsOnlyCurrentTimesAndWholeRecords) {
    const auto entry = Pw::Load::load("0:ab");
    ASSERT_TRUE(entry);
    // A copy of its own, so that the record can be offered again after the cache is emptied.
    Pw::PwEntry copy = *entry;
    Pw::Cache::clear();
    // An accepted record is also put into the cache, which the next line relies on.
    EXPECT_EQ(Pw::Validate::validate("0:ab", copy), 1);
    EXPECT_TRUE(Pw::Cache::get_cache().contains("0:ab"));
    Pw::PwEntry zero = copy;
    zero.cachetime = zero.hcachetime = 0;
    EXPECT_EQ(Pw::Validate::validate("0:ab", zero), 0);
    Pw::PwEntry empty = copy;
    empty.contents.reset();
    // A record without contents is refused and must leave no entry behind under its key.
    EXPECT_EQ(Pw::Validate::validate("0:zz", empty), 0);
    EXPECT_FALSE(Pw::Cache::get_cache().contains("0:zz"));

    ::chmod(dir.path().c_str(), 0755);
    // The record that was accepted above is refused once the process has dropped its rights, and
    // the cache lookup in the child finds nothing either.
    EXPECT_EQ(Velmor::test::run_in_child([copy] {
                  if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) return 2;
                  return Pw::Validate::validate("0:ab", copy) == 0 && !Pw::Load::load_cached("0:ab") ? 0 : 3;
              }),
              0);
    // The effective user reads the files: a real superuser does not make
    // the shadow file readable.
    EXPECT_EQ(Velmor::test::run_in_child([copy] {
                  if (::setresuid(0, 65534, 0) != 0) return 2;
                  return Pw::Validate::validate("0:ab", copy) == 0 ? 0 : 3;
              }),
              0);

    const std::string line = Pw::Validate::dump_rec(*Pw::Load::load("0:ab"));
    // The dumped line is text for people to read, so it shows the home directory but not the hash.
    EXPECT_EQ(line.find("abhash"), std::string::npos) << line;
    EXPECT_NE(line.find("/home/ab"), std::string::npos) << line;
}

TEST_F(PwCacheTest, InvalidateRemovesTheNameEntryOnly) {
    // The two lookups fill one key each for the same account, "0:abc" and "2:10000".
    Pw::getpwnam_noshadow("abc");
    Pw::getpwuid_noshadow(10000);
    Pw::Validate::invalidate("user", "abc");
    EXPECT_FALSE(Pw::Cache::get_cache().contains("0:abc"));
    EXPECT_TRUE(Pw::Cache::get_cache().contains("2:10000"));
    EXPECT_TRUE(std::filesystem::exists(dir / "passwd"));
    EXPECT_TRUE(std::filesystem::exists(dir / "shadow"));
}

TEST_F(PwCacheTest, CacheFileOfAnotherOwnerIsIgnored) {
    const std::string file = dir / "record.json";
    Velmor::test::put_file(file, "[\"filed\",\"x\",\"5000\",\"5000\",\"\",\"\",\"F\",\"/home/filed\",\"/bin/sh\",-1,-1,5,5]");
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    // The owner is the reason for the refusal: the same file loads on the next line, where the two
    // flags are set.
    EXPECT_FALSE(Pw::Load::load_pw_cache_file(file));
    EXPECT_EQ(Pw::Load::load_pw_cache_file(file, std::nullopt, std::nullopt, true, true), "filed");
    // The file has 5 here, but the cached contents get 2147483647. The entry's cachetime keeps the
    // 5.
    EXPECT_EQ(Pw::Cache::get_cache().at("2:5000")->contents->num[2], 2147483647);
    EXPECT_EQ(Pw::Cache::get_cache().at("2:5000")->cachetime, 5);
}

}  // namespace

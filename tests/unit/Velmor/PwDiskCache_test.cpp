/*
 * Checks the records that the superuser's lookups leave as JSON files in a cache directory, one
 * file name per key. The tests empty the in-memory cache between lookups, so that the next answer
 * has to come from a record on disk or from the passwd file. The modification time given to the
 * passwd file decides whether a record still counts as current, and different home directories
 * show which source answered. Inode numbers show whether two keys share one file and whether a
 * record was replaced.
 */
#include "Velmor/PwDiskCache.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Velmor/JSON.hpp"
#include "Velmor/Local.hpp"
#include "Velmor/PwCache.hpp"
#include "Velmor/PwCache/Cache.hpp"
#include "Velmor/detail/Warn.hpp"
#include "tests/unit/support/FilesFixture.hpp"

namespace {

namespace Pw = Velmor::PwCache;
namespace Disk = Velmor::PwDiskCache;
using Velmor::Local;

struct PwDiskCacheTest : ::testing::Test {
    Velmor::test::ScratchDir dir;
    std::optional<Local<std::string>> conf, cachedir;
    std::optional<Local<std::function<void(const std::string&)>>> quiet;

    void SetUp() override {
        // A fatal failure here makes the framework skip the test body, which could not work
        // without the superuser's rights.
        ASSERT_EQ(::geteuid(), 0u) << "the disk cache is written by the superuser only";
        ::chmod(dir.path().c_str(), 0700);
        write_passwd("/home/alice", 1500000000);
        Velmor::test::put_file(dir / "shadow", "alice:$6$hash:19000:0:99999:7:::\n", 0600);
        conf.emplace(Pw::Helpers::CONF_DIR, dir.path());
        cachedir.emplace(Disk::cachedir, dir / "cache");
        quiet.emplace(Velmor::detail::warn_handler, std::function<void(const std::string&)>([](const std::string&) {}));
        Pw::Cache::clear();
        // From here on a lookup may write files, so cachedir must already name the scratch
        // directory.
        Disk::enable();
    }
    // Runs before the members are destroyed, so the cache is switched off while cachedir still
    // names the scratch directory.
    void TearDown() override {
        Disk::disable();
        Pw::Cache::clear();
    }

    // Passing the same time with another home gives a file that has changed but looks unchanged; a
    // later time makes the stored records stale.
    void write_passwd(const std::string& home, std::time_t when) {
        Velmor::test::put_file(dir / "passwd", "root:x:0:0:root:/root:/bin/sh\ntoor:x:0:0:alias:/root:/bin/sh\n"
                                               "alice:x:1001:1001:Alice:" + home + ":/bin/sh\n");
        const struct timespec t[2] = {{when, 0}, {when, 0}};
        ::utimensat(AT_FDCWD, (dir / "passwd").c_str(), t, 0);
    }
    // Returns 0 for a missing file. It uses lstat, so a symbolic link would show its own number
    // and not pass for a hard link.
    ino_t inode(const std::string& name) {
        struct stat st{};
        return ::lstat((dir / "cache/" + name).c_str(), &st) == 0 ? st.st_ino : 0;
    }
};

TEST_F(PwDiskCacheTest, ARecordReadByNameIsFoundByUidThroughTheTwinLink) {
    EXPECT_EQ(Pw::gethomedir("alice"), "/home/alice");
    // Needed before the comparison below, because two missing files would both give 0 and compare
    // equal.
    EXPECT_NE(inode("0:alice"), 0u);
    EXPECT_EQ(inode("0:alice"), inode("2:1001"));
    EXPECT_EQ(Velmor::test::mode_of(dir / "cache"), 0700u);
    EXPECT_EQ(Velmor::test::mode_of(dir / "cache/0:alice"), 0600u);

    // Same times, other content: an answer from the password file would
    // show the new home; the disk cache still has the old one.
    write_passwd("/home/elsewhere", 1500000000);
    Pw::Cache::clear();
    EXPECT_EQ(Pw::getpwuid_noshadow(1001)->dir(), "/home/alice");
}

TEST_F(PwDiskCacheTest, TheUidFileIsTheFirstLineOfThatUidWhicheverNameWasReadFirst) {
    Velmor::test::put_file(dir / "passwd", "root:x:0:0:root:/root:/bin/sh\n"
                                           "alice:x:1001:1001:Alice:/home/alice:/bin/sh\n"
                                           "aliceftp:x:1001:1001:FTP:/srv/ftp:/bin/sh\n");
    // This is the second line of user ID 1001, so only the file for the name may be written. A
    // link for the ID would make later lookups by ID answer "aliceftp".
    EXPECT_EQ(Pw::gethomedir("aliceftp"), "/srv/ftp");
    EXPECT_NE(inode("0:aliceftp"), 0u);
    EXPECT_EQ(inode("2:1001"), 0u) << "not the user ID's record";
    EXPECT_EQ(Pw::getpwuid_name(1001), "alice");
    // The lookup by user ID has now stored alice's record, and the ID and her name share one file.
    EXPECT_EQ(inode("2:1001"), inode("0:alice"));
    // A later process reads the name's file from disk, then the user ID.
    Pw::Cache::clear();
    // Reading this record back from disk must not fill the in-memory key of user ID 1001 either,
    // or the next line would answer "aliceftp".
    EXPECT_EQ(Pw::gethomedir("aliceftp"), "/srv/ftp");
    EXPECT_EQ(Pw::getpwuid_name(1001), "alice");
    Pw::Cache::clear();
    EXPECT_EQ(Pw::getpwuid_name(1001), "alice");
    EXPECT_EQ(Pw::getpwnam_noshadow("aliceftp")->dir(), "/srv/ftp");
}

TEST_F(PwDiskCacheTest, StaleOrForeignFilesAreReplacedOnTheSameRead) {
    Pw::getpwnam_noshadow("alice");
    const ino_t before = inode("0:alice");
    write_passwd("/home/moved", 1500000100);
    Pw::Cache::clear();
    EXPECT_EQ(Pw::getpwnam_noshadow("alice")->dir(), "/home/moved");
    // A new number means that a new file took the name; writing over the old one in place would
    // have kept it.
    EXPECT_NE(inode("0:alice"), before);

    Velmor::Value doc = Velmor::JSON::LoadFile(dir / "cache/0:alice");
    // Owner, mode and times still fit, so the version is what must make the record fail. Item 7 of
    // the contents is the home directory, which would show if the record were used.
    doc["VERSION"] = Velmor::Value("0-other");
    doc["contents"].as_array()[7] = Velmor::Value("/home/foreign");
    Velmor::test::put_file(dir / "cache/0:alice", Velmor::JSON::Dump(doc), 0600);
    Pw::Cache::clear();
    EXPECT_EQ(Pw::getpwnam_noshadow("alice")->dir(), "/home/moved");
    // The lookup that refused the record has also written a current one in its place.
    EXPECT_EQ(Velmor::JSON::LoadFile(dir / "cache/0:alice").find("VERSION")->to_string(), Disk::VERSION);
}

TEST_F(PwDiskCacheTest, NothingIsWrittenForASecondSuperuserOrAnEmptyEntry) {
    EXPECT_TRUE(Pw::getpwnam_noshadow("toor"));
    EXPECT_EQ(inode("0:toor"), 0u);
    EXPECT_EQ(inode("2:0"), 0u);
    Disk::Cache cache;
    Pw::PwEntry empty;
    // A key serves as a file name, so an empty entry, a key with a slash and a key with nothing
    // after the prefix are all turned away.
    EXPECT_FALSE(cache.STORE("0:nobody", empty));
    EXPECT_FALSE(cache.FETCH("0:a/b"));
    EXPECT_FALSE(cache.FETCH("0:"));
    EXPECT_EQ(cache.EXISTS("0:../passwd"), 0);
}

TEST_F(PwDiskCacheTest, PlantedFilesAndUntrustedDirectoriesAreIgnored) {
    Pw::getpwnam_noshadow("alice");
    Velmor::Value doc = Velmor::JSON::LoadFile(dir / "cache/0:alice");
    doc["contents"].as_array()[7] = Velmor::Value("/planted");
    // Keeps the current version and times and differs in the home directory alone, so only the
    // checks on owner and directory can reject it.
    const std::string planted = Velmor::JSON::Dump(doc);

    // A file of another owner in the cache directory.
    ::unlink((dir / "cache/0:alice").c_str());
    // The old name was unlinked first, so this is a separate file. Writing in place through the
    // old name would also change the record that "2:1001" links to.
    Velmor::test::put_file(dir / "cache/0:alice", planted, 0600);
    ASSERT_EQ(::chown((dir / "cache/0:alice").c_str(), 65534, 65534), 0);
    Pw::Cache::clear();
    EXPECT_EQ(Pw::gethomedir("alice"), "/home/alice");

    // A root-owned file in a directory others may write.
    ::unlink((dir / "cache/0:alice").c_str());
    // This time the owner and mode of the file are right, and the group's write permission on the
    // directory must be enough to refuse it.
    Velmor::test::put_file(dir / "cache/0:alice", planted, 0600);
    ::chmod((dir / "cache").c_str(), 0770);
    Pw::Cache::clear();
    EXPECT_EQ(Pw::getpwnam_noshadow("alice")->dir(), "/home/alice");
}

TEST_F(PwDiskCacheTest, AnUnprivilegedProcessNeverCreatesTheDirectory) {
    ::chmod(dir.path().c_str(), 0777);
    // The parent directory is open to everyone at this point, so the child could create the cache
    // directory. That it is missing afterwards is the code's decision and not a lack of
    // permission.
    const int rc = Velmor::test::run_in_child([] {
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) return 2;
        return Pw::getpwnam_noshadow("alice") ? 0 : 3;
    });
    ::chmod(dir.path().c_str(), 0700);
    EXPECT_EQ(rc, 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "cache"));
}

}  // namespace

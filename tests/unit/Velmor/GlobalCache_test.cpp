// The global cache on real cache files in a scratch product directory.
#include "Velmor/GlobalCache.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

#include "Velmor/JSON.hpp"
#include "Velmor/Local.hpp"
#include "tests/unit/support/FilesFixture.hpp"

namespace Velmor::GlobalCache {
namespace {

using test::put_file;

// Sets whole seconds, with no nanoseconds, so the tests can make two files exactly equally old.
void set_mtime(const std::string& path, std::int64_t t) {
    const struct timespec times[2] = {{static_cast<time_t>(t), 0}, {static_cast<time_t>(t), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

class GlobalCacheTest : public ::testing::Test {
  protected:
    test::ScratchDir dir;
    // Points the cache directory at the scratch directory for one test. It needs dir, so it comes
    // after it.
    Local<std::string> product{PRODUCT_CONF_DIR, dir.path()};
    const std::int64_t now = static_cast<std::int64_t>(::time(nullptr));

    // Loaded caches outlive a fixture, and tests may use the same names again.
    void SetUp() override { clearcache(); }
    void TearDown() override { clearcache(); }

    // Changes only the file on disk. A cache already loaded keeps answering with its old content
    // until clearcache().
    std::string write_cache(const std::string& name, const Value& content, std::int64_t mtime) {
        const std::string path = cache_file(name);
        put_file(path, JSON::Dump(content));
        set_mtime(path, mtime);
        return path;
    }
};

TEST_F(GlobalCacheTest, DataServesOnlyWhileTheCacheIsStrictlyNewer) {
    write_cache("roles", Value::object({{"data", Value::object({{"postgresql", 1}, {"none", nullptr}})}}), 5000);
    EXPECT_EQ(get_cache_mtime("roles"), 5000);
    EXPECT_EQ(data("roles", "postgresql"), Value(1));
    EXPECT_EQ(data("roles", "postgresql", 4999), Value(1));
    // The cache time is 5000: a limit of 4999 is older and gets the value, a limit of 5000 does
    // not. A change within the same second could otherwise go unnoticed.
    EXPECT_EQ(data("roles", "postgresql", 5000), Value()) << "same second: not newer";
    EXPECT_EQ(data("roles", "absent"), Value());
    EXPECT_EQ(data("../roles", "postgresql"), Value()) << "a name is one file name";
}

TEST_F(GlobalCacheTest, ACacheThatIsNoObjectOrCannotBeOpenedAnswersNothing) {
    for (const char* text : {"[1,2]", "not json", "", "\"text\""}) {
        SCOPED_TRACE(text);
        // The same cache name serves for each text, so nothing from the round before may remain.
        clearcache();
        put_file(cache_file("c"), text);
        EXPECT_EQ(data("c", "x"), Value());
        EXPECT_EQ(get_cache_mtime("c"), std::nullopt);
        EXPECT_EQ(loadfile("c", dir / "nothing"), std::nullopt);
    }
    // A directory in its place, and a file its reader may not open.
    clearcache();
    // A directory can be opened for reading but not read as a file, so this fails at a later step
    // than a missing file.
    std::filesystem::create_directory(cache_file("d"));
    EXPECT_EQ(data("d", "x"), Value());
    if (::geteuid() == 0) {
        ::chmod(dir.path().c_str(), 0755);
        write_cache("private", Value::object({{"data", Value::object({{"x", "y"}})}}), now - 10);
        ::chmod(cache_file("private").c_str(), 0600);
        // The parent has not asked for this cache yet. Had it done so, the child would have
        // inherited the loaded content and never opened the file.
        EXPECT_EQ(test::run_in_child([] {
                      if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) return 2;
                      return data("private", "x").is_null() && !get_cache_mtime("private") ? 0 : 3;
                  }),
                  0);
        EXPECT_EQ(data("private", "x"), Value("y"));
    }
    // A missing file is tried again at the next question.
    EXPECT_EQ(data("later", "x"), Value());
    // The failed question above must not be remembered, or this new file would stay unseen.
    write_cache("later", Value::object({{"data", Value::object({{"x", "y"}})}}), now - 10);
    EXPECT_EQ(data("later", "x"), Value("y"));
    // A loaded cache is not read again until clearcache.
    write_cache("later", Value::object({{"data", Value::object({{"x", "z"}})}}), now - 5);
    // The file now says z and is newer, but the loaded content still answers.
    EXPECT_EQ(data("later", "x"), Value("y"));
    clearcache();
    EXPECT_EQ(data("later", "x"), Value("z"));
}

TEST_F(GlobalCacheTest, LoadfileServesTheCacheOnlyForAFileOlderThanIt) {
    const std::string file = dir / "source";
    put_file(file, "on disk");
    set_mtime(file, 1000);
    write_cache("files", Value::object({{"file", Value::object({{file, "cached"}})}}), 2000);
    EXPECT_EQ(loadfile("files", file), "cached");
    // The given time takes the place of the file's own 1000. As 2000 is not older than the cache,
    // the disk is read.
    EXPECT_EQ(loadfile("files", file, 2000), "on disk");
    set_mtime(file, 2000);
    // Now the file's own time equals that of the cache, and again equal is not older.
    EXPECT_EQ(loadfile("files", file), "on disk");
    std::filesystem::remove(file);
    EXPECT_EQ(loadfile("files", file), std::nullopt) << "a file that is gone is not served from the cache";
    // 1500 is older than 2000, and with a time given the missing file does not matter.
    EXPECT_EQ(loadfile("files", file, 1500), "cached") << "unless the caller gives the time";
}

TEST_F(GlobalCacheTest, CommandsRunAgainWhenTheProgramChangedOrTheCacheIsTooOld) {
    const std::string prog = dir / "prog";
    put_file(prog, "#!/bin/sh\necho fresh \"$@\"\n", 0755);
    // The arguments are part of the key, so only this exact command line finds the cached output.
    const std::string key = prog + COMMAND_SEPARATOR + "a b";
    // The program was written just now, so the cache gets a time in the future to be strictly
    // newer.
    write_cache("cmds", Value::object({{"command", Value::object({{key, "cached\n"}})}}), now + 100);
    EXPECT_EQ(cachedcommand("cmds", prog, {"a b"}), "cached\n");
    // Two arguments make another key than the single "a b", although echo prints both alike. Only
    // the word "fresh" shows that the program ran.
    EXPECT_EQ(cachedcommand("cmds", prog, {"a", "b"}), "fresh a b\n") << "another command line";
    EXPECT_EQ(cachedmcommand("cmds", 10, prog, {"a b"}), "cached\n");

    set_mtime(prog, now + 200);  // replaced after the cache was written
    EXPECT_EQ(cachedcommand("cmds", prog, {"a b"}), "fresh a b\n");
    std::filesystem::remove(prog);
    EXPECT_EQ(cachedcommand("cmds", prog, {"a b"}), std::nullopt) << "a program that is gone is not answered";

    put_file(prog, "#!/bin/sh\necho fresh \"$@\"\n", 0755);
    clearcache();
    write_cache("cmds", Value::object({{"command", Value::object({{key, "cached\n"}})}}), now - 100);
    // The cache is 100 seconds old. That is over the limit of 50, so the program runs, and under
    // the 500 asked next.
    EXPECT_EQ(cachedmcommand("cmds", 50, prog, {"a b"}), "fresh a b\n");
    // The program was written again above and is newer than the cache, yet the cached output is
    // served: this form goes by the age of the cache, not by the program's time.
    EXPECT_EQ(cachedmcommand("cmds", 500, prog, {"a b"}), "cached\n");
}

TEST_F(GlobalCacheTest, TheProductDirectoryCanBeChanged) {
    EXPECT_EQ(default_product_dir(), dir.path());
    // A call with an argument also changes the directory for later calls, as the path from
    // cache_file() shows next.
    EXPECT_EQ(default_product_dir(dir / "other"), dir / "other");
    EXPECT_EQ(cache_file("x"), dir / "other/x.json");
}

}  // namespace
}  // namespace Velmor::GlobalCache

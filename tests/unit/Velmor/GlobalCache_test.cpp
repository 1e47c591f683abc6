#include "Velmor/GlobalCache.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Velmor/Local.hpp"
#include "tests/unit/support/FilesFixture.hpp"

namespace {

namespace G = Velmor::GlobalCache;

struct GlobalCacheTest : ::testing::Test {
    Velmor::test::ScratchDir dir;
    Velmor::Local<std::string> where{G::PRODUCT_CONF_DIR, dir.path()};
    void SetUp() override { G::clearcache(); }
    void TearDown() override { G::clearcache(); }
    void at(const std::string& path, std::time_t when) {
        const struct timespec t[2] = {{when, 0}, {when, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), t, 0);
    }
};

TEST_F(GlobalCacheTest, AnswersOnlyWhileStrictlyNewer) {
    const std::string cached = dir / "source.txt";
    Velmor::test::put_file(cached, "from the file");
    Velmor::test::put_file(dir / "c.cache", "{\"data\":{\"flag\":1},\"file\":{\"" + cached + "\":\"from the cache\"}}");
    at(dir / "c.cache", 2000);
    at(cached, 2000);
    EXPECT_EQ(G::loadfile("c", cached), "from the file");  // same second: not newer
    at(cached, 1999);
    EXPECT_EQ(G::loadfile("c", cached), "from the cache");
    EXPECT_EQ(G::data("c", "flag")->to_string(), "1");
    EXPECT_FALSE(G::data("c", "flag", 2000));
    EXPECT_FALSE(G::data("c", "other"));
    EXPECT_EQ(G::get_cache_mtime("c"), 2000);
}

TEST_F(GlobalCacheTest, MissingDamagedOrOddFilesGoToTheFallback) {
    EXPECT_FALSE(G::data("missing", "flag"));
    Velmor::test::put_file(dir / "missing.cache", "{\"data\":{\"flag\":1}}");
    EXPECT_TRUE(G::data("missing", "flag"));  // not loaded before: read now
    Velmor::test::put_file(dir / "array.cache", "[1,2]");
    Velmor::test::put_file(dir / "broken.cache", "{\"data\":");
    EXPECT_FALSE(G::data("array", "flag"));
    EXPECT_FALSE(G::data("broken", "flag"));
    ASSERT_EQ(::mkfifo((dir / "fifo.cache").c_str(), 0600), 0);
    EXPECT_FALSE(G::data("fifo", "flag"));  // never blocks
    EXPECT_FALSE(G::data("../etc", "flag"));
    EXPECT_EQ(G::cachedcommand("none", "/bin/echo", {"hello"}), "hello\n");
}

TEST_F(GlobalCacheTest, ClearcacheReadsTheFileAgain) {
    Velmor::test::put_file(dir / "c.cache", "{\"data\":{\"v\":\"old\"}}");
    EXPECT_EQ(G::data("c", "v")->to_string(), "old");
    Velmor::test::put_file(dir / "c.cache", "{\"data\":{\"v\":\"new\"}}");
    EXPECT_EQ(G::data("c", "v")->to_string(), "old");
    G::clearcache();
    EXPECT_EQ(G::data("c", "v")->to_string(), "new");
}

}  // namespace

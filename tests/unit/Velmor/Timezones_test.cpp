/*
 * Runs the zone list, the lookup of the current zone and the clock setup on scratch files. The
 * module keeps its paths and its list in namespace variables, so the fixture restores the paths
 * and drops the list around each test. The list comes from a cache file that is fresh enough, from
 * the zone table, or from a walk of the zone directory, and the tests arrange which source can
 * answer. The last test checks that clock file and link are either replaced or left alone.
 */
#include "Velmor/Timezones.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Velmor/Local.hpp"
#include "Velmor/detail/Warn.hpp"
#include "tests/unit/support/ScratchDir.hpp"

namespace {

namespace TZ = Velmor::Timezones;
namespace fs = std::filesystem;

class Timezones : public ::testing::Test {
  protected:
    // Only the cache file is redirected here. The other paths keep their values until a test
    // assigns them, so a test that sets the clock must first redirect clock_file, timezonedir and
    // etc_localtime.
    void SetUp() override {
        TZ::timezones_cachefile = dir_ + "/tz.cache";
        TZ::timezones_cache.reset();
    }
    void TearDown() override { TZ::timezones_cache.reset(); }

    std::string file(const std::string& name, const std::string& content) { return scratch_.file(name, content); }
    static std::string slurp(const std::string& path) { return Velmor::test::ScratchDir::slurp(path); }

    // Order matters: dir_ refers to the path inside scratch_, so scratch_ has to be built first
    // and destroyed last.
    Velmor::test::ScratchDir scratch_{"tz"};
    const std::string& dir_ = scratch_.path();
    // Each Local gets the variable's present value, so construction changes nothing; its
    // destructor undoes whatever the test assigned later.
    Velmor::Local<std::string> cache_{TZ::timezones_cachefile, TZ::timezones_cachefile};
    Velmor::Local<std::string> tab_{TZ::zonetabfile, TZ::zonetabfile};
    Velmor::Local<std::string> zdir_{TZ::timezonedir, TZ::timezonedir};
    Velmor::Local<std::string> etc_{TZ::etc_localtime, TZ::etc_localtime};
    Velmor::Local<std::string> clock_{TZ::clock_file, TZ::clock_file};
};

// Holds comments, a row with a description, a row without one and a line without tabs. The zone
// name is the third field, so the last line gives none.
const char* const ZONE_TAB =
    "# tzdb timezone descriptions\n"
    "#\n"
    "US\t+404251-0740023\tAmerica/New_York\tEastern (most areas)\n"
    "IN\t+2232+08822\tAsia/Kolkata\n"
    "bad line\n";

TEST_F(Timezones, ZoneTableGivesNamesAndTheCacheIsWritten) {
    TZ::set_zonetabfile(file("zone.tab", ZONE_TAB));
    // UTC isn't in the table; the module adds it to the list.
    const std::vector<std::string> want = {"America/New_York", "Asia/Kolkata", "UTC"};
    EXPECT_EQ(TZ::gettimezones(), want);
    struct stat st {};
    ASSERT_EQ(::stat(TZ::timezones_cachefile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(slurp(TZ::timezones_cachefile), "America/New_York\nAsia/Kolkata\nUTC\n");
    EXPECT_TRUE(TZ::is_valid("Asia/Kolkata"));
    EXPECT_FALSE(TZ::is_valid("Asia/Nowhere"));

    // A new process reads the cache file; is_valid then asks the file itself.
    TZ::timezones_cache.reset();
    EXPECT_TRUE(TZ::is_valid("America/New_York"));
    // A name has to equal a whole line of the file, so a prefix, two lines joined by a line break
    // and a pattern are all refused.
    EXPECT_FALSE(TZ::is_valid("America"));
    EXPECT_FALSE(TZ::is_valid("America/New_York\nUTC"));
    EXPECT_FALSE(TZ::is_valid(".*"));
    TZ::clear_caches();
    EXPECT_FALSE(fs::exists(TZ::timezones_cachefile));
}

TEST_F(Timezones, CacheAgeBoundary) {
    TZ::set_zonetabfile(file("zone.tab", ZONE_TAB));
    // Cached/Only is in the cache file but not in the table, so it shows which of the two gave the
    // answer.
    TZ::timezones_cachefile = file("tz.cache", "Cached/Only\nUTC\n");
    // Exactly 42 days old: still good for is_valid, too old for gettimezones.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const time_t now = ::time(nullptr);
        struct utimbuf times {now - TZ::CACHE_TTL, now - TZ::CACHE_TTL};
        ASSERT_EQ(::utime(TZ::timezones_cachefile.c_str(), &times), 0);
        const bool valid = TZ::is_valid("Cached/Only");
        // If the second turned during the check, the file may have been older than the limit, and
        // the answer proves nothing; the next round sets the age again.
        if (::time(nullptr) != now) continue;
        EXPECT_TRUE(valid);
        // At the same age this call goes to the table instead, so Asia/Kolkata appears. It has to
        // come after is_valid, because it fills the list in memory and would change what is_valid
        // consults.
        const auto& names = TZ::gettimezones();
        EXPECT_EQ(std::find(names.begin(), names.end(), "Cached/Only"), names.end());
        EXPECT_NE(std::find(names.begin(), names.end(), "Asia/Kolkata"), names.end());
        return;
    }
    FAIL() << "the clock kept turning";
}

TEST_F(Timezones, WalkOfZoneFilesWhenTheTableGivesNothing) {
    TZ::set_zonetabfile(file("zone.tab", "# nothing\n"));
    TZ::timezonedir = dir_ + "/zoneinfo";
    // Zone names are paths relative to timezonedir, and only files with the TZif marker count,
    // which leaves out zone.tab.
    file("zoneinfo/Europe/Paris", "TZif2 data");
    file("zoneinfo/posix/Asia/Tokyo", "TZif2 other");
    file("zoneinfo/zone.tab", "no marker");
    const std::vector<std::string> want = {"Europe/Paris", "posix/Asia/Tokyo", "UTC"};
    EXPECT_EQ(TZ::gettimezones(), want);
}

TEST_F(Timezones, CurrentZoneFromTheLinkOrTheDigest) {
    // A link into a zoneinfo tree, through its posix subdirectory.
    const std::string target = file("usr/share/zoneinfo/posix/Europe/Paris", "TZif2 paris");
    TZ::etc_localtime = dir_ + "/localtime";
    ASSERT_EQ(::symlink(target.c_str(), TZ::etc_localtime.c_str()), 0);
    // The name is what follows zoneinfo/ in the target; calculate_TZ_env also drops the leading
    // posix/.
    EXPECT_EQ(TZ::get_current_timezone(), "posix/Europe/Paris");
    EXPECT_EQ(TZ::calculate_TZ_env(), "Europe/Paris");
    // A relative link to a link: the whole chain is followed.
    fs::remove(TZ::etc_localtime);
    ASSERT_EQ(::symlink(target.c_str(), (dir_ + "/paris").c_str()), 0);
    // The chain is localtime, paris, zone file. The first target, "paris", names no zone, so
    // stopping there would lose the answer.
    ASSERT_EQ(::symlink("paris", TZ::etc_localtime.c_str()), 0);
    EXPECT_EQ(TZ::get_current_timezone(), "posix/Europe/Paris");
    // A link that leads nowhere: the default zone.
    fs::remove(TZ::etc_localtime);
    ASSERT_EQ(::symlink("missing", TZ::etc_localtime.c_str()), 0);
    EXPECT_EQ(TZ::get_current_timezone(), TZ::DEFAULT_ZONE);

    // A copied file: the zone with the same contents.
    ASSERT_TRUE(fs::exists("/usr/share/zoneinfo/Asia/Tokyo")) << "tzdata is not installed";
    // A copy has no target to read a name from, so its contents are matched against the zones
    // under timezonedir, which this test leaves at its default.
    fs::remove(TZ::etc_localtime);
    fs::copy_file("/usr/share/zoneinfo/Asia/Tokyo", TZ::etc_localtime);
    EXPECT_EQ(TZ::calculate_TZ_env(), "Asia/Tokyo");

    // Nothing matches: the default zone.
    fs::remove(TZ::etc_localtime);
    file("localtime", "TZif2 unknown");
    EXPECT_EQ(TZ::get_current_timezone(), TZ::DEFAULT_ZONE);
}

TEST_F(Timezones, DigestIsTheSha512OfTheWholeFile) {
    EXPECT_EQ(TZ::_hash_file(file("abc", "abc")),
              "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
              "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
    // Longer than one read.
    EXPECT_EQ(TZ::_hash_file(file("long", std::string(200000, 'x'))),
              "810c4d8e4bc69c275232f4e45b4d6cde7ff37c2decdd217fe3fa502a019e254a"
              "d3addcabb7f7f834b6281ab8b66441102d86f6e83b94415e757a2719400b9d11");
    // A missing file gives an empty string, not an exception.
    EXPECT_EQ(TZ::_hash_file(dir_ + "/missing"), "");
}

TEST_F(Timezones, ClockFileAndLinkAreReplacedWhole) {
    TZ::set_zonetabfile(file("zone.tab", ZONE_TAB));
    TZ::timezonedir = dir_ + "/zoneinfo";
    TZ::etc_localtime = dir_ + "/localtime";
    ASSERT_EQ(::symlink("old-zone", TZ::etc_localtime.c_str()), 0);

    // The key is matched whatever its case and written back as ZONE in the same place; the lines
    // around it stay.
    TZ::clock_file = file("clock", "UTC=true\nzone=\"Old/Zone\"\nARC=false\n");
    TZ::_setup_clock_using_sysconfig("Asia/Kolkata");
    EXPECT_EQ(slurp(TZ::clock_file), "UTC=true\nZONE=\"Asia/Kolkata\"\nARC=false\n");
    EXPECT_EQ(fs::read_symlink(TZ::etc_localtime), dir_ + "/zoneinfo/Asia/Kolkata");

    // With no zone line to replace, one is added at the end.
    TZ::clock_file = file("clock2", "UTC=true\n");
    TZ::_setup_clock_using_sysconfig("America/New_York");
    EXPECT_EQ(slurp(TZ::clock_file), "UTC=true\nZONE=\"America/New_York\"\n");

    // A clock file that exists but cannot be read is left alone, and so is the link.
    TZ::clock_file = dir_ + "/clockdir";
    // A directory can't be read as a file even by root, whom file permissions wouldn't stop.
    fs::create_directory(TZ::clock_file);
    std::string warnings;
    {
        Velmor::Local capture(Velmor::detail::warn_handler,
                              std::function<void(const std::string&)>([&](const std::string& w) { warnings += w; }));
        TZ::_setup_clock_using_sysconfig("Asia/Kolkata");
    }
    EXPECT_NE(warnings.find(TZ::clock_file), std::string::npos) << warnings;
    EXPECT_TRUE(fs::is_directory(TZ::clock_file));
    // The link still names the zone from the previous step, not Asia/Kolkata: the failure with the
    // clock file also kept the link from changing.
    EXPECT_EQ(fs::read_symlink(TZ::etc_localtime), dir_ + "/zoneinfo/America/New_York");
    // No temporary links are left beside it.
    for (const auto& e : fs::directory_iterator(dir_)) EXPECT_NE(e.path().filename().string()[0], '.') << e.path();

    // An unknown zone changes nothing.
    TZ::set("No/Such_Zone");
    EXPECT_EQ(fs::read_symlink(TZ::etc_localtime), dir_ + "/zoneinfo/America/New_York");
}

}  // namespace

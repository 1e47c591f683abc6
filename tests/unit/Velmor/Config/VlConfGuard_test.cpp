// The main configuration through its three sources, on real files: the file,
// its JSON cache and the memory cache.
#include "Velmor/Config/VlConfGuard.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <vector>

#include "Velmor/Config/LoadConfig.hpp"
#include "Velmor/Config/LoadVlConf.hpp"
#include "Velmor/ConfigFiles.hpp"
#include "Velmor/JSON.hpp"
#include "Velmor/LoadModule.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "tests/unit/support/LogFixture.hpp"

namespace Velmor::Config {
namespace {

using Velmor::PlainError;

using test::get_file;
using test::put_file;
using test::run_in_child;

// Base modification time of the configuration file; cache times are written as offsets from it, so
// the results do not depend on the clock.
constexpr std::int64_t T = 1700000000;

// Sets the time of a link itself, not of its target, with zero nanoseconds. A failed ASSERT here
// leaves only this helper; the calling test carries on.
void set_mtime(const std::string& path, std::int64_t t) {
    const struct timespec times[2] = {{static_cast<time_t>(t), 0}, {static_cast<time_t>(t), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Whole seconds of the entry itself, links not followed; 0 stands for a path that cannot be
// examined.
std::int64_t mtime(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mtim.tv_sec : 0;
}

// The group ids must change first: once the user ids are given up, the process may no longer
// change its groups. The saved ids change too, so there is no way back, and callers run this in a
// forked child.
bool drop_privileges() { return ::setresgid(65534, 65534, 65534) == 0 && ::setresuid(65534, 65534, 65534) == 0; }

// Gives each test its own file, cache and defaults paths, and wraps the registered loadConfig so
// that a test can tell a parse from an answer served by a cache.
class VlConfGuardTest : public test::LogTest {
  protected:
    std::string config = dir / "velmor.config";
    std::string cache = dir / "velmor.config.cache";
    Local<std::string> config_path{ConfigFiles::velmor_config_file, config};
    Local<std::string> cache_path{ConfigFiles::velmor_config_cache_file, cache};
    Local<std::string> defaults_path{ConfigFiles::velmor_config_defaults_file, dir / "velmor.config.defaults"};
    // Small waits keep the tests that force repeated cache reads or meet a held lock short.
    Local<double> wait{VlConfGuard::CACHE_REREAD_WAIT, 0.01};
    Local<double> lock_timeout{LoadConfig::LOCK_TIMEOUT, 0.3};
    // Raised by the wrapper that SetUp installs; tests set it back to 0 just before the step they
    // measure.
    int parses = 0;
    LoadConfig::LoadConfigFunction original;

    void SetUp() override {
        LogTest::SetUp();
        // The skip returns from SetUp but TearDown still runs, so original can be empty there.
        if (::geteuid() != 0) GTEST_SKIP() << "the configuration rules are tested as root (and as nobody, forked)";
        ::chmod(dir.path().c_str(), 0755);  // nobody reads the files too
        VlConfGuard::clearcache();
        // The module has to be loaded before its entry is looked up, because the result is
        // dereferenced at once.
        LoadModule::load_scriptvm_module(LoadConfig::MODULE);
        original = *LoadModule::find_entry<LoadConfig::LoadConfigFunction>(LoadConfig::MODULE, "loadConfig");
        // The wrapper captures this fixture, so it must be unregistered before the fixture is
        // destroyed; TearDown puts the original function back.
        LoadModule::provide<LoadConfig::LoadConfigFunction>(
            LoadConfig::MODULE, "loadConfig",
            [this](const std::string& path, Value& conf, const LoadConfig::Options& o) {
                ++parses;
                return original(path, conf, o);
            });
    }
    void TearDown() override {
        if (original) LoadModule::provide<LoadConfig::LoadConfigFunction>(LoadConfig::MODULE, "loadConfig", original);
        VlConfGuard::clearcache();
        LogTest::TearDown();
    }

    // The time is set last because writing the text would move it again.
    void write_config(const std::string& text, std::int64_t t = T) {
        put_file(config, text);
        set_mtime(config, t);
    }
    // Unlinking first drops the old entry's owner, mode or link. The explicit chmod is needed
    // because the umask can narrow the mode given at creation, and the time stamp comes last so
    // that the write does not disturb it.
    void write_cache(const Value& map, std::int64_t t, mode_t mode = 0644) {
        ::unlink(cache.c_str());
        put_file(cache, JSON::Dump(map), mode);
        ::chmod(cache.c_str(), mode);
        set_mtime(cache, t);
    }
    // The cache is deliberately given a different map from the file, so the value of "source"
    // shows which of the two answered.
    static Value from_cache() { return Value::object({{"source", "cache"}}); }
    static Value from_file() { return Value::object({{"source", "file"}}); }
};

// ---- the one-second rule ------------------------------------------------------

TEST_F(VlConfGuardTest, OnlyACacheExactlyOneSecondNewerIsTrustedElseTheFileIsParsedAndTheCacheRewritten) {
    struct Case {
        std::int64_t cache_time;
        bool trusted;
    } cases[] = {{T + 1, true}, {T, false}, {T + 2, false}, {T - 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cache_time - T);
        VlConfGuard::clearcache();
        parses = 0;
        write_config("source=file\n");
        write_cache(from_cache(), c.cache_time);
        EXPECT_EQ(LoadVlConf::loadvlconf(), c.trusted ? from_cache() : from_file());
        EXPECT_EQ(parses, c.trusted ? 0 : 1);
        // After a parse as root the cache holds the file's map, one second newer.
        EXPECT_EQ(mtime(cache), T + 1);
        // A trusted cache keeps its own map, which shows that it was not rewritten; in the other
        // three cases the parsed map has replaced it.
        EXPECT_EQ(JSON::FailOK::LoadFile(cache), c.trusted ? from_cache() : from_file());
        EXPECT_EQ(test::mode_of(cache), 0644u);
    }
}

TEST_F(VlConfGuardTest, AGuardWithoutTheReadOnlyOptionParsesEvenAValidCacheUnderASharedLock) {
    write_config("source=file\n");
    write_cache(from_cache(), T + 1);
    VlConfGuard guard;
    // The cache is valid, as the next check confirms, but a guard built without loadvlconf goes to
    // the file all the same.
    EXPECT_EQ(parses, 1);
    EXPECT_TRUE(guard.cache_is_valid());
    EXPECT_FALSE(guard.rw());
    EXPECT_TRUE(guard.is_locked());
    EXPECT_EQ(*guard.data(), from_file());
    // Shared: another reader gets in, a writer does not.
    detail::UniqueFd other(::open(config.c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_EQ(::flock(other.get(), LOCK_SH | LOCK_NB), 0);
    ::flock(other.get(), LOCK_UN);
    EXPECT_NE(::flock(other.get(), LOCK_EX | LOCK_NB), 0);
}

TEST_F(VlConfGuardTest, TheMemoryCacheAnswersLaterCallsUntilTheFileChanges) {
    write_config("source=file\n");
    write_cache(from_cache(), T + 1);
    Value& first = LoadVlConf::loadvlconf_not_copy();
    EXPECT_EQ(first, from_cache());
    // Another valid cache on disk is not read again while the file is unchanged.
    write_cache(Value::object({{"source", "second cache"}}), T + 1);
    Value& second = LoadVlConf::loadvlconf_not_copy();
    // The same address, not just an equal map: the second call hands out the object already in
    // memory.
    EXPECT_EQ(&second, &first);
    EXPECT_EQ(second, from_cache());
    EXPECT_EQ(parses, 0);
    // A changed file: the memory cache no longer serves it.
    write_config("source=file\n", T + 5);
    // The file is now at T + 5 and the cache at T + 1, so neither the memory nor the disk cache
    // matches and the file is parsed.
    EXPECT_EQ(LoadVlConf::loadvlconf_not_copy(), from_file());
    EXPECT_EQ(first, from_cache()) << "a reference handed out stays valid";
}

TEST_F(VlConfGuardTest, ACopyIsIndependentOfLaterResults) {
    write_config("a=1\n");
    Value copy = LoadVlConf::loadvlconf();
    copy["a"] = Value("changed");
    copy["b"] = Value("new");
    EXPECT_EQ(LoadVlConf::loadvlconf(), Value::object({{"a", "1"}}));
    // The memory cache keeps the map a parse found, but never answers with
    // it: a caller's change to that map does not reach the next call.
    VlConfGuard::clearcache();
    ::unlink(cache.c_str());
    Value& parsed = LoadVlConf::loadvlconf_not_copy();
    parsed["a"] = Value("changed");
    EXPECT_EQ(LoadVlConf::loadvlconf_not_copy(), Value::object({{"a", "1"}}));
    EXPECT_EQ(LoadVlConf::loadvlconf(), Value::object({{"a", "1"}}));
}

// ---- parsing and bad input ----------------------------------------------------

TEST_F(VlConfGuardTest, AwkwardFilesGiveTheSameMapThroughTheFileAndThroughTheCacheAndStayUnchanged) {
    std::string big;
    // About 6 MB of distinct keys, so a limit on line count or buffer size would show up as
    // missing entries.
    for (int i = 0; i < 120000; ++i) big += "key" + std::to_string(i) + "=" + std::string(40, 'v') + "\n";
    // Comments, empty lines, a line starting with "=" and a line starting with a blank yield no
    // key. A repeated key takes its last value, a line splits at its first "=", and a key without
    // "=" becomes null, unlike "empty=", which becomes an empty string.
    const std::string awkward = std::string("# comment\n\n=junk\n with blank=x\nkey=first\nkey=second\n") +
                                "eq=a=b==\nnull_key\nbinary=\x01\xff\xfe\x7f" + std::string(1, '\0') + "z\n" +
                                "empty=\nlast=no line end";
    std::int64_t t = T;
    for (const std::string& text : {awkward, big}) {
        SCOPED_TRACE(text.size());
        VlConfGuard::clearcache();
        // Each round gets its own file time, T + 10 and then T + 20, so a cache left by the first
        // cannot match the second.
        write_config(text, t += 10);
        const Value parsed = LoadVlConf::loadvlconf();
        EXPECT_EQ(get_file(config), text) << "a reader never changes the file";
        EXPECT_EQ(mtime(cache), t + 1);
        // With the memory cache gone, the zero parses below prove that the answer came through the
        // JSON cache on disk.
        VlConfGuard::clearcache();
        parses = 0;
        EXPECT_EQ(LoadVlConf::loadvlconf(), parsed);
        EXPECT_EQ(parses, 0);
        if (text == awkward) {
            // The length 6 is passed explicitly because the literal holds a NUL byte, at which a
            // plain C string would end.
            Object want{{"key", Value("second")},  {"eq", Value("a=b==")},
                        {"null_key", Value()},     {"binary", Value(std::string("\x01\xff\xfe\x7f\0z", 6))},
                        {"empty", Value("")},      {"last", Value("no line end")}};
            EXPECT_EQ(JSON::canonical_dump(parsed), JSON::canonical_dump(Value(want)));
        } else {
            EXPECT_EQ(parsed.as_object().size(), 120000u);
        }
    }
}

TEST_F(VlConfGuardTest, UntrustedOrBrokenCachesAreIgnoredInFavourOfTheFile) {
    const std::string good = dir / "good.cache";
    put_file(good, JSON::Dump(from_cache()));
    // The link's target is itself a valid cache with the right time, so only the fact that it is
    // reached through a link can rule it out.
    set_mtime(good, T + 1);
    struct Case {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"truncated", [&] { put_file(cache, "{\"source\":\"ca"); }},
        {"not JSON", [&] { put_file(cache, "source=cache\n"); }},
        {"empty object", [&] { put_file(cache, "{}"); }},
        {"array", [&] { put_file(cache, "[\"source\",\"cache\"]"); }},
        {"empty file", [&] { put_file(cache, ""); }},
        {"writable by others", [&] { write_cache(from_cache(), T + 1, 0666); }},
        {"writable by group", [&] { write_cache(from_cache(), T + 1, 0664); }},
        {"owned by nobody", [&] { write_cache(from_cache(), T + 1); ASSERT_EQ(::chown(cache.c_str(), 65534, 65534), 0); }},
        {"a link", [&] { ASSERT_EQ(::symlink(good.c_str(), cache.c_str()), 0); }},
        {"a directory", [&] { ASSERT_EQ(::mkdir(cache.c_str(), 0755), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VlConfGuard::clearcache();
        write_config("source=file\n");
        // remove_all rather than unlink, since one of the cases leaves a directory here.
        std::filesystem::remove_all(cache);
        c.make();
        // Every case gets the time stamp that would be trusted, so the refusal must come from
        // content, mode, owner or file type. For the link it is the link's own time that is set.
        set_mtime(cache, T + 1);
        parses = 0;
        EXPECT_FALSE(VlConfGuard::get_cache().valid);
        EXPECT_EQ(LoadVlConf::loadvlconf(), from_file());
        EXPECT_EQ(parses, 1);
        std::filesystem::remove_all(cache);
    }
}

TEST_F(VlConfGuardTest, AFileThatCannotBeParsedThrowsNamingItAndIsLeftAlone) {
    // A plain blocking open of a FIFO for reading waits for a writer, so the loader has to notice
    // the file type or this test would hang.
    ASSERT_EQ(::mkfifo(config.c_str(), 0644), 0);
    try {
        LoadVlConf::loadvlconf();
        ADD_FAILURE() << "no error";
    } catch (const PlainError& e) {
        EXPECT_TRUE(test::contains(e.what(), config)) << e.what();
        EXPECT_TRUE(test::contains(e.what(), "not a regular file")) << e.what();
    }
    struct stat st {};
    ASSERT_EQ(::lstat(config.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(VlConfGuardTest, ParsingWhileAParseIsUnderWayThrows) {
    write_config("a=1\n");
    // Stands in for a parse already in progress. The guard must throw before it calls the loader,
    // hence the count of 0.
    Local in_load(VlConfGuard::IN_LOAD, true);
    EXPECT_THROW(VlConfGuard({.loadvlconf = true}), PlainError);
    EXPECT_EQ(parses, 0);
}

// ---- root and other users -------------------------------------------------------

TEST_F(VlConfGuardTest, RootCreatesAMissingFileOwnedByRootWithMode0644) {
    // Under this umask a file created with mode 0644 would end up as 0600, so the 0644 checked
    // below shows that the mode does not depend on the caller's umask.
    const mode_t old = ::umask(077);
    EXPECT_EQ(LoadVlConf::loadvlconf(), Value(Object{}));
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::lstat(config.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, 0u);
    EXPECT_EQ(get_file(config), std::string(VlConfGuard::INITIAL_TEXT));
    EXPECT_EQ(mtime(cache), mtime(config) + 1);
    EXPECT_TRUE(test::contains(log_text(), "was missing")) << log_text();
}

TEST_F(VlConfGuardTest, CreatingAMissingFileNeverFollowsALink) {
    const std::string target = dir / "elsewhere";
    // The link dangles. A create that follows links would make the target file, so its absence
    // below is the real check.
    ASSERT_EQ(::symlink(target.c_str(), config.c_str()), 0);
    EXPECT_EQ(LoadVlConf::loadvlconf(), Value(Object{}));
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(VlConfGuardTest, AnExplicitNoLockFromRootLocksCreatesAndValidatesNothing) {
    // With no file and no lock there is nothing to hand out, so data() is null and callers must
    // test it before use.
    EXPECT_EQ(VlConfGuard({.use_lock = false}).data(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(config));
    write_config("a=1\n");
    // The defaults are present but their key does not reach the guard's map: filling in defaults
    // is part of the validation skipped here.
    put_file(dir / "velmor.config.defaults", "from_defaults=1\n");
    VlConfGuard guard({.use_lock = false});
    EXPECT_FALSE(guard.is_locked());
    EXPECT_EQ(*guard.data(), Value::object({{"a", "1"}}));
    EXPECT_FALSE(std::filesystem::exists(cache));
}

TEST_F(VlConfGuardTest, RootFillsMissingKeysFromTheDefaultsWithoutRewritingTheFile) {
    write_config("a=1\n");
    // Key "a" appears in both files to show that the configuration wins over the default; only "b"
    // is taken over.
    put_file(dir / "velmor.config.defaults", "a=default\nb=2\n");
    const Value want = Value::object({{"a", "1"}, {"b", "2"}});
    EXPECT_EQ(LoadVlConf::loadvlconf(), want);
    EXPECT_EQ(get_file(config), "a=1\n");
    // The cache holds the merged map, so later reads get the defaults without merging again.
    EXPECT_EQ(JSON::FailOK::LoadFile(cache), want);
}

TEST_F(VlConfGuardTest, SetAndSaveReplaceTheFileAndTheReleaseCachesTheNewMap) {
    write_config("a=1\n");
    {
        // The inner block matters: the cache is written when the guard is released, here by its
        // destructor, so the cache checks have to follow the closing brace.
        VlConfGuard guard;
        ASSERT_TRUE(guard.rw());
        guard.set({Value("b"), Value("two")});
        // A line end inside a value would split into two lines in the file, so set() refuses it;
        // "c" is also absent from the saved text.
        EXPECT_THROW(guard.set({Value("c"), Value("line\nend")}), PlainError);
        EXPECT_EQ(guard.save(), Value(1));
    }
    EXPECT_EQ(get_file(config), "a=1\nb=two\n");
    EXPECT_EQ(mtime(cache), mtime(config) + 1);
    VlConfGuard::clearcache();
    parses = 0;
    EXPECT_EQ(LoadVlConf::loadvlconf(), Value::object({{"a", "1"}, {"b", "two"}}));
    EXPECT_EQ(parses, 0);
}

TEST_F(VlConfGuardTest, AFileChangedAfterTheParseGetsNoCacheOfTheOldMap) {
    const Value old_map = Value::object({{"setting", "old"}});
    const Value new_map = Value::object({{"setting", "new"}});
    // Replaced (later, or within the same second) or rewritten in place by
    // a writer that ignores the lock, between the parse and the release.
    struct Case {
        const char* how;
        bool replace;
        // In the middle case the file time stays at T, so comparing modification seconds alone
        // would miss the replacement and bless the old map.
        std::int64_t time;
    } cases[] = {{"replaced", true, T + 5}, {"replaced, same second", true, T}, {"in place", false, T + 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        VlConfGuard::clearcache();
        ::unlink(cache.c_str());
        write_config("setting=old\n");
        {
            VlConfGuard guard;
            ASSERT_TRUE(guard.is_locked());
            EXPECT_EQ(*guard.data(), old_map);
            const std::string target = c.replace ? dir / "velmor.config.new" : config;
            // flock is advisory: the guard's lock does not stop a writer that never asks for it,
            // so this write succeeds while the lock is held.
            put_file(target, "setting=new\n");
            set_mtime(target, c.time);
            if (c.replace) {
                // After the rename the path names a new inode, while the guard's descriptor still
                // refers to the old one.
                ASSERT_EQ(::rename(target.c_str(), config.c_str()), 0);
            }
        }
        // An old map may remain on disk as long as its time stamp marks it invalid; what must not
        // exist is an old map that readers would accept.
        EXPECT_FALSE(std::filesystem::exists(cache) && JSON::FailOK::LoadFile(cache) == old_map &&
                     VlConfGuard::_cache_is_valid() == 1);
        VlConfGuard::clearcache();
        EXPECT_EQ(LoadVlConf::loadvlconf(), new_map);
        // The next release, of the file as it stands, caches it.
        EXPECT_EQ(JSON::FailOK::LoadFile(cache), new_map);
        EXPECT_EQ(mtime(cache), c.time + 1);
    }
}

TEST_F(VlConfGuardTest, AnUnprivilegedUserReadsWithoutLockingCreatingOrWriting) {
    // Missing file: nothing is created; the answer is empty.
    EXPECT_EQ(run_in_child([&] {
                  if (!drop_privileges()) return 2;
                  VlConfGuard guard({.loadvlconf = true});
                  if (guard.use_lock() || guard.data()) return 3;
                  return LoadVlConf::loadvlconf() == Value(Object{}) ? 0 : 4;
              }),
              0);
    EXPECT_FALSE(std::filesystem::exists(config));
    // A stale cache: the file is parsed, read-only and unlocked; nothing is written.
    write_config("source=file\n");
    // T + 7 breaks the one-second rule. Finding the same time again afterwards shows that the
    // child did not refresh the cache.
    write_cache(from_cache(), T + 7);
    EXPECT_EQ(run_in_child([&] {
                  if (!drop_privileges()) return 2;
                  VlConfGuard guard;
                  // A negative fh() means that the guard keeps no descriptor open.
                  if (guard.is_locked() || guard.rw() || guard.fh() >= 0) return 3;
                  return *guard.data() == from_file() ? 0 : 4;
              }),
              0);
    EXPECT_EQ(mtime(cache), T + 7);
    // A valid cache answers.
    write_cache(from_cache(), T + 1);
    EXPECT_EQ(run_in_child([&] {
                  if (!drop_privileges()) return 2;
                  return LoadVlConf::loadvlconf() == from_cache() ? 0 : 3;
              }),
              0);
}

TEST_F(VlConfGuardTest, AForkedChildReleasesNothingOfItsParentsGuard) {
    write_config("a=1\n");
    VlConfGuard guard;
    ASSERT_TRUE(guard.is_locked());
    // The child inherits the guard's descriptor and with it the same open file description, so an
    // unlock there would drop the parent's lock as well. The call must therefore do nothing in the
    // child, which still reports the guard as locked.
    EXPECT_EQ(run_in_child([&] {
                  guard.release_lock();
                  return guard.is_locked() ? 0 : 1;
              }),
              0);
    detail::UniqueFd other(::open(config.c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_NE(::flock(other.get(), LOCK_EX | LOCK_NB), 0) << "the parent still holds the lock";
    // The release is also the moment the cache is written, so a cache here would mean that the
    // child had done the parent's work.
    EXPECT_FALSE(std::filesystem::exists(cache));
    guard.release_lock();
    EXPECT_EQ(::flock(other.get(), LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(mtime(cache), T + 1);
}

TEST_F(VlConfGuardTest, AFileHeldByAWriterCostsTheLockNotTheRun) {
    write_config("a=1\n");
    detail::UniqueFd writer(::open(config.c_str(), O_RDONLY | O_CLOEXEC));
    // The exclusive lock stays held through the whole load. After the lock timeout, set to 0.3 by
    // the fixture, the reader goes on unlocked and still returns the file's map.
    ASSERT_EQ(::flock(writer.get(), LOCK_EX), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(LoadVlConf::loadvlconf(), Value::object({{"a", "1"}}));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(test::contains(log_text(), "without its lock")) << log_text();
    EXPECT_FALSE(std::filesystem::exists(cache)) << "no cache is written without the lock";
}

TEST_F(VlConfGuardTest, MemoryOnlyNeverTouchesTheDisk) {
    // The directory does not exist, so an attempt to read or create the file could not quietly
    // succeed.
    Local<std::string> nowhere(ConfigFiles::velmor_config_file, dir / "no/such/dir/velmor.config");
    {
        Local only(VlConfGuard::memory_only, Value::object({{"k", "v"}}));
        EXPECT_EQ(LoadVlConf::loadvlconf(), Value::object({{"k", "v"}}));
    }
    {
        // A value that is not a map still switches the disk off, but the answer is then an empty
        // map.
        Local only(VlConfGuard::memory_only, Value(1));
        EXPECT_EQ(LoadVlConf::loadvlconf(), Value(Object{}));
    }
    EXPECT_EQ(parses, 0);
    EXPECT_FALSE(std::filesystem::exists(cache));
}

// ---- a cache that changes under the reader ----------------------------------------

TEST_F(VlConfGuardTest, ACacheRewrittenOnceDuringTheReadIsReadOnceMore) {
    write_config("source=file\n");
    write_cache(from_cache(), T + 1);
    int reads = 0;
    // Wraps the real reader and moves the cache's time after the first read, so the times before
    // and after that read differ and the loop has to go round again.
    Local reader(VlConfGuard::CACHE_READER, std::function<Value(const std::string&)>([&](const std::string& p) {
                     Value v = VlConfGuard::read_cache_file(p);
                     if (++reads == 1) set_mtime(cache, T + 1 + 60);  // a writer was here
                     return v;
                 }));
    const auto answer = VlConfGuard::get_cache();
    EXPECT_EQ(reads, 2);
    // The second read starts and ends at T + 61, so the map is settled, yet it is not T + 1 and
    // the cache does not count as valid. The map is returned all the same.
    EXPECT_FALSE(answer.valid) << "the closing time is the rewritten one";
    ASSERT_TRUE(answer.map);
    EXPECT_EQ(*answer.map, from_cache());
}

TEST_F(VlConfGuardTest, ACacheThatNeverSettlesIsReadAtMostTenTimes) {
    write_config("source=file\n");
    write_cache(from_cache(), T + 1);
    int reads = 0;
    Local reader(VlConfGuard::CACHE_READER, std::function<Value(const std::string&)>([&](const std::string& p) {
                     Value v = VlConfGuard::read_cache_file(p);
                     // Each read leaves a new time, T + 101, T + 102 and so on, so no read ever
                     // ends on the time it began with and only the limit of ten stops the loop.
                     set_mtime(cache, T + 100 + ++reads);
                     return v;
                 }));
    EXPECT_FALSE(VlConfGuard::get_cache().valid);
    EXPECT_EQ(reads, 10);
}

// Many readers and one writer that keeps replacing the cache: every read is
// one of the written maps, whole, and comes back in bounded time.
TEST_F(VlConfGuardTest, ConcurrentReadersNeverSeeATornCache) {
    Object a, b;
    // The two maps share their keys but differ in every value and in length, so a read that mixed
    // both files would equal neither of them.
    for (int i = 0; i < 2000; ++i) {
        a.emplace("key" + std::to_string(i), Value("a" + std::to_string(i)));
        b.emplace("key" + std::to_string(i), Value(std::string(50, 'b') + std::to_string(i)));
    }
    write_config("source=file\n");
    write_cache(Value(a), T + 1);
    const Value map_a(a), map_b(b);

    const pid_t writer = ::fork();
    if (writer == 0) {
        // Replaces the cache whole, alternately with each map, now and then
        // with a stale time stamp.
        for (int i = 0;; ++i) {
            // Writing beside the cache and renaming over it swaps the whole file in one step; a
            // reader that has the old file open keeps reading the old content.
            const std::string tmp = cache + ".tmp";
            const std::string text = JSON::Dump(i % 2 ? map_b : map_a);
            detail::UniqueFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
            if (::write(fd.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size())) ::_exit(3);
            // Rounds 6, 13, 20 and so on carry T + 3, which is not valid. The stamp is set before
            // the rename, so the cache appears together with its final time.
            const std::int64_t t = i % 7 == 6 ? T + 3 : T + 1;
            const struct timespec times[2] = {{static_cast<time_t>(t), 0}, {static_cast<time_t>(t), 0}};
            ::futimens(fd.get(), times);
            (void)fd.close_checked();
            ::rename(tmp.c_str(), cache.c_str());
        }
    }
    std::vector<pid_t> readers;
    for (int r = 0; r < 6; ++r) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Reported as the exit status, because a failed EXPECT in a child would not reach the
            // parent: 4 is a read that took over 3 seconds, 5 a missing map, 6 a map that matches
            // neither original.
            int code = 0;
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
            int done = 0;
            // On a slow machine the loop runs past its end time until at least five reads are
            // done.
            while (std::chrono::steady_clock::now() < end || done < 5) {
                // Without this, later rounds could be answered from the process's own memory and
                // not touch the file.
                VlConfGuard::clearcache();
                const auto start = std::chrono::steady_clock::now();
                const auto answer = VlConfGuard::get_cache();
                if (std::chrono::steady_clock::now() - start > std::chrono::seconds(3)) code = 4;
                if (!answer.map) code = 5;
                else if (*answer.map != map_a && *answer.map != map_b) code = 6;
                ++done;
                if (code) break;
            }
            ::_exit(code);
        }
        readers.push_back(pid);
    }
    for (pid_t pid : readers) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
}

}  // namespace
}  // namespace Velmor::Config

/*
 * Checks on real files in a scratch directory that overwrite() swaps in new content as a whole and
 * that write() creates a file but refuses a name already taken. Both prepare a temporary file
 * beside the target and then rename or link it into place, so many tests end by listing the
 * directory to prove no temporary name is left. Faults are injected through two replaceable
 * globals, the system call table Autodie::SYS and random_source, which a Local changes for one
 * scope. Tests that alter limits, mounts or need a parallel reader do so in a forked child, so the
 * test process stays unchanged.
 */
#include "Velmor/FileUtils/Write.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include "tests/unit/support/FilesFixture.hpp"
#include "Velmor/Autodie.hpp"
#include "Velmor/Local.hpp"
#include "Velmor/Logger.hpp"
#include "Velmor/detail/Runtime.hpp"

namespace Velmor::FileUtils::Write {
namespace {

using test::get_file;
using test::list_dir;
using test::mode_of;
using test::put_file;

class WriteTest : public ::testing::Test {
  protected:
    test::ScratchDir dir;
    // Built from dir, so it must be declared after it. The space in the name makes the tests cover
    // names that are not plain words.
    std::string target = dir / "target file";
};

TEST_F(WriteTest, ExactPermissionsWhateverTheUmask) {
    struct Case {
        mode_t umask;
        std::optional<mode_t> perms;  // none: the options form
        mode_t expected;
    };
    // A mode merely passed to open() would be cut by the umask: 0644 under 077 would end as 0600.
    // The third case therefore fails unless the mode is set explicitly. The cases without a mode
    // expect 0600 even under umask 000, where nothing is masked away.
    const Case cases[] = {{077, 0600, 0600}, {000, 0600, 0600}, {077, 0644, 0644},
                          {022, 0640, 0640}, {000, std::nullopt, 0600}, {077, std::nullopt, 0600}};
    for (const auto& c : cases) {
        mode_t old = ::umask(c.umask);
        if (c.perms) (void)overwrite(target, "x", *c.perms);
        else (void)overwrite(target, "x", Options{});
        // umask() returns the mask it replaces, so this one call puts the old mask back and shows
        // that overwrite() left the case's mask in force.
        EXPECT_EQ(::umask(old), c.umask) << "the umask is restored";
        EXPECT_EQ(mode_of(target), c.expected) << std::oct << c.umask;
    }
}

TEST_F(WriteTest, ContentAndHandle) {
    detail::UniqueFd fd = overwrite(target, "");
    ASSERT_TRUE(fd);
    EXPECT_EQ(get_file(target), "");
    std::string big(300000, 'q');
    // The first handle is replaced here, so the inode check below concerns the second file.
    fd = overwrite(target, big);
    EXPECT_EQ(get_file(target), big);
    struct stat a, b;
    ::fstat(fd.get(), &a);
    ::stat(target.c_str(), &b);
    // A replacement brings a new inode, so a handle still on an earlier file would show a
    // different number than the path does.
    EXPECT_EQ(a.st_ino, b.st_ino) << "the handle refers to the installed file";
    EXPECT_EQ(list_dir(dir.path()), std::set<std::string>{"target file"});
    EXPECT_GE(::fcntl(fd.get(), F_GETFD) & FD_CLOEXEC, 1);
}

TEST_F(WriteTest, WriteCreatesOnlyAndNeverTouchesAnExistingFile) {
    (void)write(target, "first", 0640);
    EXPECT_EQ(get_file(target), "first");
    EXPECT_EQ(mode_of(target), 0640u);
    // write() installs with link(), which fails with EEXIST on a taken name where rename() would
    // silently replace the file.
    auto e = test::expect_thrown([&] { (void)write(target, "second"); }, "Files::LinkFailed");
    EXPECT_EQ(e.error(), EEXIST);
    EXPECT_EQ(get_file(target), "first");
    // The temporary file has to go on the failure path too, not only after a successful link.
    EXPECT_EQ(list_dir(dir.path()), std::set<std::string>{"target file"});
}

TEST_F(WriteTest, SymlinkChainReplacesTheFinalTargetAndKeepsTheLinks) {
    put_file(dir / "real", "old");
    // This link is relative and is resolved against the directory holding it, not the working
    // directory; the next one is absolute. The chain covers both kinds.
    ASSERT_EQ(::symlink("real", (dir / "hop").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "hop").c_str(), target.c_str()), 0);
    (void)overwrite(target, "new");
    EXPECT_EQ(get_file(dir / "real"), "new");
    struct stat st;
    // lstat() looks at the link itself; stat() would follow it and could not tell whether the link
    // had been replaced by a file.
    ASSERT_EQ(::lstat(target.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::lstat((dir / "hop").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(WriteTest, TemporaryNamesStartWithADotAndCollisionsAreRetried) {
    // The last six digits of a draw go into the name: 12345678 gives .tmp.345678.target file,
    // which is taken below. The repeated draw collides again and 12999999 gives the free name with
    // 999999.
    std::vector<std::uint32_t> draws = {12345678, 12345678, 12999999};
    std::size_t next = 0;
    Local rng(random_source, std::function<std::uint32_t()>([&] { return draws[next++]; }));
    put_file(dir / ".tmp.345678.target file", "squatter");
    // Filled while the temporary file exists but is not yet installed. The listing is sorted and
    // the target does not exist yet, so its last entry is the temporary file with 999999, after
    // the squatter with 345678.
    std::string seen_temp;
    (void)overwrite(target, "mine",
                    Options{.before_installation = [&](int) { seen_temp = *list_dir(dir.path()).rbegin(); }});
    EXPECT_EQ(next, 3u);
    EXPECT_EQ(seen_temp, ".tmp.999999.target file");
    EXPECT_EQ(get_file(target), "mine");
    // A colliding file belongs to somebody else: it is neither reused nor removed.
    EXPECT_EQ(get_file(dir / ".tmp.345678.target file"), "squatter");
}

TEST_F(WriteTest, TooManyCollisionsEndInTheRawException) {
    int draws = 0;
    Local rng(random_source, std::function<std::uint32_t()>([&] {
                  ++draws;
                  // The same draw each time, so no attempt can succeed. It also shows that leading
                  // zeros are kept: 12000001 gives 000001.
                  return 12000001u;
              }));
    put_file(dir / ".tmp.000001.target file", "squatter");
    auto e = test::expect_thrown([&] { (void)overwrite(target, "x"); }, "Files::TempFileFailed");
    // One draw for each attempt, so the count of draws is the count of attempts.
    EXPECT_EQ(draws, MAX_TMPFILE_CREATE_ATTEMPTS);
    EXPECT_TRUE(test::contains(e.what(), "1024"));
    EXPECT_TRUE(test::contains(e.what(), target));
    EXPECT_FALSE(get_file(target));
}

// Every step of a replacement fails once in turn: the old content stays,
// no temporary file is left, the failure is reported.
namespace inject {
ssize_t write_fail(int, const void*, size_t) { return errno = ENOSPC, -1; }
// Counts the calls of the function below, which has no state of its own. The test sets it back to
// 0 for each step.
int write_calls = 0;
// The first call really writes half: 13 of the 26 bytes of the test's new content. The caller has
// to go on with the rest and then meets ENOSPC, with a partly filled temporary file to remove.
ssize_t write_short_then_fail(int fd, const void* b, size_t n) {
    if (write_calls++ == 0) return ::write(fd, b, n / 2);
    return errno = ENOSPC, -1;
}
// Neither progress nor an error number. A loop that simply tried again would never end, so this
// has to be reported as a failure of its own.
ssize_t write_zero(int, const void*, size_t) { return 0; }
int fsync_fail(int) { return errno = EIO, -1; }
int rename_fail(const char*, const char*) { return errno = EXDEV, -1; }
int link_fail(const char*, const char*) { return errno = EMLINK, -1; }
}  // namespace inject

TEST_F(WriteTest, EveryStepFailingLeavesTheOldFile) {
    struct Step {
        const char* name;
        // Edits a copy of the system call table. It does nothing for the steps that fail by
        // another cause, a name too long or a throwing callback.
        std::function<void(Autodie::SysCalls&)> break_it;
        // True for the step that uses write() on a new name, since link() is that function's
        // installing call; the others use overwrite() on an existing file.
        bool via_link;
        const char* type;  // empty: PlainError
    };
    const Step steps[] = {
        {"open", [](auto&) {}, false, "Files::OpenFailed"},
        {"write", [](auto& s) { s.write = inject::write_fail; }, false, "Files::WriteFailed"},
        {"second write", [](auto& s) { s.write = inject::write_short_then_fail; }, false, "Files::WriteFailed"},
        {"write of nothing", [](auto& s) { s.write = inject::write_zero; }, false, ""},
        {"fsync", [](auto& s) { s.fsync = inject::fsync_fail; }, false, "Files::WriteFailed"},
        {"rename", [](auto& s) { s.rename = inject::rename_fail; }, false, "Files::RenameFailed"},
        {"link", [](auto& s) { s.link = inject::link_fail; }, true, "Files::LinkFailed"},
        {"callback", [](auto&) {}, false, ""},
    };
    Local quiet(Logger::DISABLE_OUTPUT, true);
    test::ScratchDir logs;  // the warnings' log stays out of the listing
    Local log_file(Logger::STD_LOG_FILE, logs / "log");
    Logger::clear_singleton_stash();
    put_file(dir / "log", "");  // the warnings' log file is no left-over
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // A name of 250 bytes is valid, its temporary name is too long.
        std::string path = step.via_link                               ? dir / "new"
                           : std::string_view(step.name) == "open" ? dir / std::string(250, 'n')
                                                                   : target;
        // The old file can be created even under the 250-byte name. The temporary name adds 12
        // bytes, .tmp. plus six digits and a dot, and at 262 passes the usual limit of 255, so
        // opening it fails without an injected fault.
        if (!step.via_link) put_file(path, "old content");
        // Taken anew for each step, because files made by earlier steps stay in the directory.
        auto before = list_dir(dir.path());
        inject::write_calls = 0;
        // Starting from a full copy leaves the other calls working. The Local puts the real table
        // back at the end of each round, so faults do not add up.
        Autodie::SysCalls broken = Autodie::SYS;
        step.break_it(broken);
        Local seam(Autodie::SYS, broken);
        Options opts;
        if (std::string_view(step.name) == "callback") opts.before_installation = [](int) { throw PlainError("no"); };
        try {
            if (step.via_link) (void)write(path, "new content that is longer", opts);
            else (void)overwrite(path, "new content that is longer", opts);
            ADD_FAILURE() << "no failure reported";
        } catch (const Exception& e) {
            EXPECT_EQ(e.type(), step.type);
            EXPECT_TRUE(e.error().has_value());
        } catch (const PlainError&) {
            // Reached with a non-empty type only when a PlainError came where a typed exception
            // was expected, and then this fails.
            EXPECT_STREQ(step.type, "");
        }
        if (step.via_link) EXPECT_FALSE(get_file(path));
        else EXPECT_EQ(get_file(path), "old content");
        EXPECT_EQ(list_dir(dir.path()), before);
        if (!step.via_link) {
            test::CaptureFd err(2);
            // The same fault is still in place. In the short write step the counter is already
            // past 0, so this time the first write fails at once.
            EXPECT_FALSE(overwrite_no_exceptions(path, "again", opts)) << "the quiet form says false";
            EXPECT_EQ(list_dir(dir.path()), before);
        }
    }
    Logger::clear_singleton_stash();
}

TEST_F(WriteTest, ConcurrentReaderNeverSeesAPartialFile) {
    // Different letters and lengths, so a cut-off or mixed read equals neither string.
    const std::string a(1 << 20, 'a'), b((1 << 20) + 4096, 'b');
    (void)overwrite(target, a);
    // The child sends one byte when it is running, so the replacements do not start, and perhaps
    // finish, before there is a reader.
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    // Empties the stdio buffers so that the child does not inherit pending output.
    std::fflush(nullptr);
    pid_t reader = ::fork();
    if (reader == 0) {
        // Reads until killed; any read that is neither whole file ends
        // the child with status 1.
        ::close(ready[0]);
        ssize_t w = ::write(ready[1], "r", 1);
        (void)w;
        for (;;) {
            // A missing file counts as a failure too: the name must refer to a whole file at every
            // moment.
            auto got = get_file(target);
            if (!got || (*got != a && *got != b)) ::_exit(1);
        }
    }
    ::close(ready[1]);
    // The parent has closed its write end, so a child that died early gives end of file here
    // instead of a read that waits forever.
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    // Starts with b, since a is already installed, so each round changes the content.
    for (int i = 0; i < 60; ++i) (void)overwrite(target, i % 2 ? a : b);
    int status = 0;
    // Still running means no partial read was seen.
    EXPECT_EQ(::waitpid(reader, &status, WNOHANG), 0);
    ::kill(reader, SIGKILL);
    ::waitpid(reader, &status, 0);
    // Closes the gap between the check and the kill: a child that found a partial file in that
    // time would have exited with 1 instead of dying by the signal.
    EXPECT_TRUE(WIFSIGNALED(status));
}

TEST_F(WriteTest, FileSizeLimitIsAWriteErrorNotADeath) {
    put_file(target, "old");
    // The limit holds for the whole process, and a lowered hard limit cannot be raised again
    // without privilege, so it is set in a child.
    int rc = test::run_in_child([&] {
        struct rlimit lim {0, 0};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        try {
            (void)overwrite(target, "content over the limit");
        } catch (const Exception& e) {
            // Passing the limit normally raises SIGXFSZ, which ends the process by default. An
            // exception with EFBIG shows that the signal did not kill it. Status 2 means the wrong
            // error, 3 means no error.
            return e.type() == "Files::WriteFailed" && e.error() == EFBIG ? 0 : 2;
        }
        return 3;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(get_file(target), "old");
    EXPECT_EQ(list_dir(dir.path()), std::set<std::string>{"target file"});
}

TEST_F(WriteTest, DiskFullKeepsTheOldFile) {
    std::string mnt = dir / "small";
    ASSERT_EQ(::mkdir(mnt.c_str(), 0700), 0);
    int rc = test::run_in_child([&] {
        // A private mount namespace needs privilege. Status 77 tells the parent to skip the test
        // instead of failing it.
        if (::unshare(CLONE_NEWNS) != 0) return 77;
        // Without this, the mount below could spread to the namespace the child came from.
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 77;
        if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0) return 77;
        std::string file = mnt + "/state";
        (void)overwrite(file, "old state");
        // 200 KiB cannot fit on a 64 KiB file system, so writing the temporary file fails with
        // ENOSPC before the old file is touched.
        try {
            (void)overwrite(file, std::string(200 * 1024, 'z'));
            return 2;
        } catch (const Exception& e) {
            if (e.type() != "Files::WriteFailed" || e.error() != ENOSPC) return 3;
        }
        if (get_file(file) != "old state") return 4;
        // A temporary file left here would go on using up the space of a full disk.
        if (list_dir(mnt) != std::set<std::string>{"state"}) return 5;
        return 0;
    });
    if (rc == 77) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(rc, 0);
}

TEST_F(WriteTest, WriteFhCutsOffTheRest) {
    put_file(target, "a much longer old content");
    detail::UniqueFd fd(::open(target.c_str(), O_RDWR | O_CLOEXEC));
    // Writes in place through the open descriptor. Without the truncation, the 5 new bytes over
    // the 25 old ones would leave "shorth longer old content".
    EXPECT_EQ(write_fh(fd.get(), "short"), 1);
    EXPECT_EQ(get_file(target), "short");
}

TEST_F(WriteTest, MissingPathDirectoryAndFifoTargets) {
    EXPECT_THROW((void)overwrite("", "x"), PlainError);
    ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
    put_file(target + "/inside", "kept");
    auto e = test::expect_thrown([&] { (void)overwrite(target, "x"); }, "Files::RenameFailed");
    // rename() refuses to put a plain file over a directory, so the directory and what is in it
    // survive.
    EXPECT_EQ(e.error(), EISDIR);
    EXPECT_EQ(get_file(target + "/inside"), "kept");
    EXPECT_EQ(list_dir(dir.path()), std::set<std::string>{"target file"});
    // A FIFO is never opened (no reader needed): replaced as a whole.
    std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // link() needs only the name to be taken, whatever kind of file holds it.
    test::expect_thrown([&] { (void)write(fifo, "x"); }, "Files::LinkFailed");
    (void)overwrite(fifo, "now a file");
    EXPECT_EQ(get_file(fifo), "now a file");
}

}  // namespace
}  // namespace Velmor::FileUtils::Write

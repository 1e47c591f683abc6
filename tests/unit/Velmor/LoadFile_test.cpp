/*
 * Checks whole-file, ranged and raw descriptor reads against real files in a scratch directory.
 * Two families of calls are compared on the same content: load and load_if_exists report failures
 * by throwing, while loadfile and its relatives come back with nothing. Failures of read itself
 * are provoked by swapping the system call table Autodie::SYS for a limited scope. The ReadFast
 * readers work on descriptors the tests open, so the file position carries over from one call to
 * the next.
 */
#include "Velmor/LoadFile.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/unit/support/FilesFixture.hpp"
#include "Velmor/Autodie.hpp"
#include "Velmor/LoadFile/ReadFast.hpp"
#include "Velmor/Local.hpp"
#include "Velmor/detail/Runtime.hpp"

namespace Velmor::LoadFile {
namespace {

using ReadFast::READ_CHUNK;
using test::expect_thrown;

class LoadFileTest : public ::testing::Test {
  protected:
    test::ScratchDir dir;
};

// Steps of 7 through 26 letters share no factor, so the text runs a, h, o, v, c and so on, and 26
// letters pass before it repeats. A shifted or misplaced piece then shows up in a comparison,
// which a run of one letter would hide.
std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7) % 26);
    return s;
}

TEST_F(LoadFileTest, WholeFilesOfEverySizeInBothFamilies) {
    // One byte either side of a chunk boundary is where a read loop may stop early or add a stray
    // piece.
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, READ_CHUNK - 1, READ_CHUNK, READ_CHUNK + 1,
                             3 * READ_CHUNK + 17}) {
        SCOPED_TRACE(size);
        std::string content = pattern(size);
        test::put_file(dir / "f", content);
        EXPECT_EQ(load(dir / "f"), content);
        EXPECT_EQ(load_if_exists(dir / "f"), content);
        EXPECT_EQ(loadfile(dir / "f"), content) << "an empty file is empty, not nothing";
        EXPECT_EQ(loadbinfile(dir / "f"), content);
    }
}

TEST_F(LoadFileTest, OffsetAndLengthNeverReadPastWhatWasAsked) {
    test::put_file(dir / "twelve", "0123456789AB");
    struct Case {
        off_t offset;
        std::optional<std::size_t> length;
        std::string expected;
    };
    // At offset 10 of twelve bytes only AB is left, so a length of 5 is cut to 2. Starting at the
    // end (12) or beyond it (40) gives an empty text, not an error. A length of 0 reads nothing,
    // while no length reads to the end.
    const Case cases[] = {{10, 5, "AB"}, {0, 5, "01234"}, {3, std::nullopt, "3456789AB"},
                          {12, 5, ""},   {40, 1, ""},     {0, 0, ""}};
    for (const auto& c : cases) EXPECT_EQ(load(dir / "twelve", c.offset, c.length), c.expected) << c.offset;
    std::string big = pattern(READ_CHUNK * 2);
    test::put_file(dir / "big", big);
    // The range starts off a chunk boundary and is three bytes longer than a chunk, so the end
    // must be held to what was asked although the file goes on.
    EXPECT_EQ(load(dir / "big", 5, READ_CHUNK + 3), big.substr(5, READ_CHUNK + 3));
    auto e = expect_thrown([&] { load(dir / "twelve", -1); }, "Files::SeekFailed");
    EXPECT_EQ(e.error(), EINVAL);
    EXPECT_EQ(e.get("path").as_string(), dir / "twelve");
}

TEST_F(LoadFileTest, MissingDirectoriesFifosAndDevicesNeverBlockOrPassAsFiles) {
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);  // no writer: a blocking open would hang
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0700), 0);
    // A marker value, checked again at the end: the failing calls in between must leave the
    // caller's errno as it was.
    errno = 777;
    auto missing = expect_thrown([&] { load(dir / "none"); }, "Files::OpenFailed");
    EXPECT_EQ(missing.error(), ENOENT);
    EXPECT_FALSE(load_if_exists(dir / "none"));
    struct Case {
        std::string path;
        int error;
    };
    const Case cases[] = {{dir / "sub", EISDIR}, {dir / "fifo", EINVAL}, {"/dev/null", EINVAL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // load_if_exists forgives absence only. A path that exists but is no regular file still
        // throws.
        auto e = expect_thrown([&] { load_if_exists(c.path); }, "Files::OpenFailed");
        EXPECT_EQ(e.error(), c.error);
        EXPECT_EQ(e.get("path").as_string(), c.path);
        EXPECT_FALSE(loadfile(c.path));
        EXPECT_FALSE(loadfileasarrayref(c.path));
    }
    EXPECT_FALSE(loadfile(dir / "none"));
    EXPECT_EQ(errno, 777);
}

namespace inject {
int calls = 0;
// Calls with an even count fail with EINTR and the odd ones really read, so each successful read
// follows an interruption. The comma expression sets errno first and then returns -1.
ssize_t interrupted_then_real(int fd, void* b, size_t n) {
    if (calls++ % 2 == 0) return errno = EINTR, -1;
    return ::read(fd, b, n);
}
ssize_t io_error(int, void*, size_t) { return errno = EIO, -1; }
}  // namespace inject

TEST_F(LoadFileTest, InterruptedReadsAreNoFailureButRealErrorsAre) {
    std::string content = pattern(READ_CHUNK + 10);
    test::put_file(dir / "f", content);
    Autodie::SysCalls seam = Autodie::SYS;
    seam.read = inject::interrupted_then_real;
    {
        Local replaced(Autodie::SYS, seam);
        EXPECT_EQ(load(dir / "f"), content);
        EXPECT_EQ(loadfile(dir / "f"), content);
        // Proves that the reads went through the replacement and not straight to the system.
        EXPECT_GT(inject::calls, 4);
    }
    seam.read = inject::io_error;
    Local replaced(Autodie::SYS, seam);
    auto e = expect_thrown([&] { load(dir / "f"); }, "Files::ReadFailed");
    EXPECT_EQ(e.error(), EIO);
    EXPECT_FALSE(loadfile(dir / "f"));
    detail::UniqueFd fd(::open((dir / "f").c_str(), O_RDONLY | O_CLOEXEC));
    std::string buf;
    EXPECT_THROW(ReadFast::read_all_fast(fd.get(), buf), PlainError);
}

TEST_F(LoadFileTest, RawReadersAppendAndPlaceAtTheOffset) {
    test::put_file(dir / "f", "hello world");
    detail::UniqueFd fd(::open((dir / "f").c_str(), O_RDONLY | O_CLOEXEC));
    std::string buf = "XY";
    // The 4 is a position in the buffer, not in the file: XY fills two bytes, two NULs fill the
    // gap, then five bytes from the file follow, nine in all. The expected string needs its
    // explicit length because of the NULs.
    EXPECT_EQ(ReadFast::read_fast(fd.get(), buf, 5, 4), 5u);
    EXPECT_EQ(buf, std::string("XY\0\0hello", 9));
    std::string rest = ">";
    // The descriptor stands at byte 5 after the read above, so the remainder is appended behind
    // the existing text.
    ReadFast::read_all_fast(fd.get(), rest);
    EXPECT_EQ(rest, "> world");
    // At the end of the file the count is 0, and without a position the old buffer content is
    // dropped.
    EXPECT_EQ(ReadFast::read_fast(fd.get(), buf, 5), 0u);
    EXPECT_EQ(buf, "");
}

TEST_F(LoadFileTest, LinesKeepTheirEndsAndSlurpCopies) {
    test::put_file(dir / "f", "one\ntwo\n\nlast");
    auto lines = loadfileasarrayref(dir / "f");
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, (std::vector<std::string>{"one\n", "two\n", "\n", "last"}));
    test::put_file(dir / "out", "");
    detail::UniqueFd out(::open((dir / "out").c_str(), O_WRONLY | O_CLOEXEC));
    slurpfile(out.get(), dir / "f");
    // A missing source adds nothing to the output and does not throw.
    slurpfile(out.get(), dir / "none");
    EXPECT_EQ(test::get_file(dir / "out"), "one\ntwo\n\nlast");
    // Output that cannot be written is dropped, never thrown: a closed
    // descriptor, and one open for reading only.
    EXPECT_NO_THROW(slurpfile(-1, dir / "f"));
    detail::UniqueFd read_only(::open((dir / "out").c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_NO_THROW(slurpfile(read_only.get(), dir / "f"));
    EXPECT_EQ(test::get_file(dir / "out"), "one\ntwo\n\nlast");
}

}  // namespace
}  // namespace Velmor::LoadFile

// The write-all, read-to-end and first-line loops and their one rule for
// interruption.
#include "Velmor/detail/Io.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "Velmor/detail/Runtime.hpp"
#include "Velmor/detail/UniqueFd.hpp"
#include "tests/unit/support/ScratchDir.hpp"

namespace Velmor::detail {
namespace {

int g_calls = 0;

// Writes at most 3 bytes a call; every other call is interrupted.
ssize_t choppy_write(int fd, const void* buf, std::size_t length) {
    if (g_calls++ % 2 == 0) {
        errno = EINTR;
        return -1;
    }
    return ::write(fd, buf, length < 3 ? length : 3);
}

ssize_t zero_write(int, const void*, std::size_t) { return 0; }

ssize_t interrupted_read(int, void*, std::size_t) {
    ++g_calls;
    errno = EINTR;
    return -1;
}

TEST(Io, WriteAllGoesOnAfterPartialAndInterruptedWrites) {
    Pipe p;
    ASSERT_TRUE(make_pipe(p));
    g_calls = 0;
    errno = 1234;
    const auto r = write_all(p.write.get(), "hello, world", choppy_write);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.bytes, 12u);
    EXPECT_EQ(errno, 1234);  // kept
    p.write.reset();
    std::string got;
    EXPECT_TRUE(read_to_end(p.read.get(), got).ok());
    EXPECT_EQ(got, "hello, world");
}

TEST(Io, AWriteOfNothingStopsInsteadOfSpinning) {
    const auto r = write_all(1, "text", zero_write);
    EXPECT_EQ(r.error, EIO);
    EXPECT_EQ(r.bytes, 0u);
}

TEST(Io, PendingSigtermStopsAnInterruptedLoop) {
    ASSERT_TRUE(install_term_handler());
    ::raise(SIGTERM);
    ASSERT_TRUE(term_pending());
    g_calls = 0;
    std::string out;
    const auto r = read_to_end(0, out, interrupted_read);
    EXPECT_EQ(r.error, EINTR);
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(write_all(1, "x", [](int, const void*, std::size_t) -> ssize_t {
                  errno = EINTR;
                  return -1;
              }).error,
              EINTR);
    _term_received = 0;
}

TEST(Io, ReadAppendAddsWhatWasReadAndNothingElse) {
    Pipe p;
    ASSERT_TRUE(make_pipe(p, O_NONBLOCK));
    std::string out = "kept:";
    EXPECT_EQ(read_append(p.read.get(), out), -1);  // nothing there yet
    EXPECT_EQ(errno, EAGAIN);
    EXPECT_EQ(out, "kept:");
    ASSERT_TRUE(write_all(p.write.get(), "abc").ok());
    EXPECT_EQ(read_append(p.read.get(), out, 2), 2);
    EXPECT_EQ(read_append(p.read.get(), out), 1);
    EXPECT_EQ(out, "kept:abc");
    EXPECT_LT(out.capacity(), READ_APPEND_MAX);  // no room made for a whole chunk
    p.write.reset();
    EXPECT_EQ(read_append(p.read.get(), out), 0);
    EXPECT_EQ(out, "kept:abc");
}

// A regular file is read from where its descriptor stands to its end,
// appended to what the output holds; a file that shows no size (the
// process file system's) is read whole all the same.
TEST(Io, ReadToEndOfFilesFromTheirPosition) {
    Velmor::test::ScratchDir dir("velmor_io_end");
    const std::string path = dir.path() + "/data";
    std::string content;
    for (int i = 0; i < 20000; ++i) content += static_cast<char>('a' + i % 26);
    {
        UniqueFd w(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        ASSERT_TRUE(write_all(w.get(), content).ok());
    }
    for (const off_t skip : {off_t(0), off_t(7), off_t(20000)}) {
        UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_EQ(::lseek(fd.get(), skip, SEEK_SET), skip);
        std::string out = "kept:";
        const auto r = read_to_end(fd.get(), out);
        EXPECT_TRUE(r.ok());
        EXPECT_EQ(r.bytes, content.size() - static_cast<std::size_t>(skip));
        EXPECT_EQ(out, "kept:" + content.substr(static_cast<std::size_t>(skip))) << skip;
    }
    UniqueFd proc(::open("/proc/self/status", O_RDONLY | O_CLOEXEC));
    std::string status;
    EXPECT_TRUE(read_to_end(proc.get(), status).ok());
    EXPECT_NE(status.find("\nPid:"), std::string::npos);
}

// The small-file reader: at most its limit, regular files only (a FIFO
// or a device in the place of a PID file is refused, never read).
TEST(Io, SmallFileReader) {
    Velmor::test::ScratchDir dir("velmor_small");
    const struct {
        std::string content;
        std::size_t limit;
        std::string read;
    } cases[] = {{"0123456789", 4, "0123"}, {"0123", 10, "0123"}, {"", 10, ""}, {"a\nb\n", 0, ""}};
    for (const auto& c : cases) EXPECT_EQ(read_small_file(dir.file("f", c.content), c.limit), c.read) << c.content;
    EXPECT_NE(read_small_file("/proc/self/stat", 4096).value_or("").find(") "), std::string::npos)
        << "a file of /proc, sized 0, is read";
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    UniqueFd writer(::open((dir / "fifo").c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_TRUE(writer);
    for (const std::string& path : {dir / "missing", dir / "fifo", std::string("/dev/null"), dir.path()})
        EXPECT_EQ(read_small_file(path, 100), std::nullopt) << path;
}

TEST(Io, FirstLine) {
    Velmor::test::ScratchDir dir("velmor_io");
    const struct {
        std::string content;
        std::string line;
    } cases[] = {{"1234\n5678\n", "1234"}, {"no line end", "no line end"}, {"", ""}, {"\nsecond", ""}};
    for (const auto& c : cases) {
        dir.file("f", c.content);
        EXPECT_EQ(read_first_line(dir / "f"), c.line) << c.content;
    }
    dir.file("long", std::string(10000, 'x') + "\n");
    EXPECT_EQ(read_first_line(dir / "long", 100)->size(), 100u);
    EXPECT_EQ(read_first_line(dir / "missing"), std::nullopt);
    // No regular file: refused at once, never read (a FIFO with a writer
    // that holds it open but never writes would block a reader for good).
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    UniqueFd writer(::open((dir / "fifo").c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_TRUE(writer);
    ASSERT_EQ(::write(writer.get(), "4242\n", 5), 5);
    EXPECT_EQ(read_first_line(dir / "fifo"), std::nullopt);
    EXPECT_EQ(read_first_line("/dev/zero"), std::nullopt);
    EXPECT_EQ(read_first_line(dir.path()), std::nullopt);
}

}  // namespace
}  // namespace Velmor::detail

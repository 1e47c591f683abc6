#include "Velmor/Autodie.hpp"

#include <gtest/gtest.h>

#include <linux/fs.h>
#include <sys/ioctl.h>

#include "tests/unit/support/FilesFixture.hpp"
#include "Velmor/Local.hpp"
#include "Velmor/detail/Runtime.hpp"

namespace Velmor::Autodie {
namespace {

using test::expect_thrown;

class AutodieTest : public ::testing::Test {
  protected:
    test::ScratchDir dir;
};

TEST_F(AutodieTest, ExistsFollowsLinksAndThrowsOnlyForRealErrors) {
    test::put_file(dir / "file", "x");
    ASSERT_EQ(::symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str()), 0);
    errno = 1234;
    EXPECT_EQ(exists(dir / "file"), 1);
    EXPECT_EQ(exists(dir / "missing"), 0);
    EXPECT_EQ(exists(dir / "dangling"), 0);
    EXPECT_EQ(exists_nofollow(dir / "dangling"), 1);
    EXPECT_EQ(errno, 1234);
    auto e = expect_thrown([&] { exists(dir / "file/below"); }, "Files::StatFailed");
    EXPECT_EQ(e.error(), ENOTDIR);
    EXPECT_EQ(e.get("path").as_string(), dir / "file/below");
    EXPECT_EQ(errno, 1234) << "errno is kept on a throw as well";
}

TEST_F(AutodieTest, OpenReportsModePathErrorAndAttributeFlags) {
    EXPECT_THROW((void)open("", dir / "x"), PlainError);
    EXPECT_THROW((void)open("<<", dir / "x"), PlainError);
    EXPECT_TRUE(test::list_dir(dir.path()).empty()) << "refused before touching the file system";

    auto e = expect_thrown([&] { (void)open("<", dir / "missing"); }, "Files::OpenFailed");
    EXPECT_EQ(e.get("mode").as_string(), "<");
    EXPECT_EQ(e.get("path").as_string(), dir / "missing");
    EXPECT_EQ(e.error(), ENOENT);
    EXPECT_EQ(e.get("immutable").to_int(), 0);
    EXPECT_EQ(e.get("append_only").to_int(), 0);

    detail::UniqueFd fd = open(">", dir / "made");
    ASSERT_TRUE(fd);
    EXPECT_NE(::fcntl(fd.get(), F_GETFD) & FD_CLOEXEC, 0);

    // An immutable file cannot be opened for writing, even by root.
    detail::UniqueFd probe(::open((dir / "made").c_str(), O_RDONLY | O_CLOEXEC));
    int flags = 0;
    if (::ioctl(probe.get(), FS_IOC_GETFLAGS, &flags) != 0) GTEST_SKIP() << "no attribute flags here";
    int immutable = flags | FS_IMMUTABLE_FL;
    if (::ioctl(probe.get(), FS_IOC_SETFLAGS, &immutable) != 0) GTEST_SKIP() << "cannot set the immutable flag";
    auto locked = expect_thrown([&] { (void)open(">>", dir / "made"); }, "Files::OpenFailed");
    ::ioctl(probe.get(), FS_IOC_SETFLAGS, &flags);
    EXPECT_EQ(locked.error(), EPERM);
    EXPECT_EQ(locked.get("immutable").to_int(), 1);
}

TEST_F(AutodieTest, FailedWritesReportTheLengthThatWasToBeWritten) {
    struct Case {
        std::optional<std::size_t> length;
        std::optional<long long> offset;
        std::size_t expected;
    };
    const Case cases[] = {{8, 4, 6}, {std::nullopt, -3, 3}, {std::nullopt, std::nullopt, 10}, {2, std::nullopt, 2},
                          {std::nullopt, 4, 6}};
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ::close(fds[1]);
    ::close(fds[0]);  // both closed: EBADF
    for (const auto& c : cases) {
        auto e = expect_thrown([&] { syswrite_sigguard(fds[1], "0123456789", c.length, c.offset); },
                               "Files::WriteFailed");
        EXPECT_EQ(e.error(), EBADF);
        EXPECT_EQ(e.get("length").to_int(), static_cast<long long>(c.expected));
    }
    auto p = expect_thrown([&] { print(fds[1], {"abc", "de"}); }, "Files::WriteFailed");
    EXPECT_EQ(p.get("length").to_int(), 5);
}

namespace inject {
int calls = 0;
ssize_t interrupted_once(int fd, const void* b, size_t n) {
    if (calls++ == 0) return errno = EINTR, -1;
    return ::write(fd, b, n);
}
}  // namespace inject

TEST_F(AutodieTest, InterruptedWriteIsRepeatedBySigguardOnly) {
    detail::UniqueFd fd = open(">", dir / "out");
    SysCalls seam = SYS;
    seam.write = inject::interrupted_once;
    Local replaced(SYS, seam);
    inject::calls = 0;
    EXPECT_EQ(syswrite_sigguard(fd.get(), "hello"), 5u);
    EXPECT_EQ(inject::calls, 2);
    inject::calls = 0;
    auto e = expect_thrown([&] { syswrite(fd.get(), "hello"); }, "Files::WriteFailed");
    EXPECT_EQ(e.error(), EINTR);
    EXPECT_FALSE(_SYSWRITE_FAIL_EINTR) << "the switch is scoped";
}

TEST_F(AutodieTest, SuccessfulCallsKeepErrnoAndReturnTheirResults) {
    errno = 4321;
    detail::UniqueFd fd = open("+>", dir / "f");
    EXPECT_EQ(print(fd.get(), {"hello ", "world"}), 1);
    EXPECT_EQ(seek(fd.get(), 6, SEEK_SET), 6);
    EXPECT_EQ(truncate(fd.get(), 6), 1);
    EXPECT_EQ(fsync(fd.get()), 1);
    EXPECT_EQ(seek(fd.get(), 0, SEEK_SET), 0);
    std::string buf = "keep:";
    EXPECT_EQ(sysread_sigguard(fd.get(), buf, 100), 6u);
    EXPECT_EQ(buf, "keep:hello ");
    EXPECT_EQ(rename(dir / "f", dir / "g"), 1);
    EXPECT_EQ(link(dir / "g", dir / "h"), 1);
    EXPECT_EQ(unlink_if_exists(dir / "g"), 1);
    EXPECT_EQ(unlink_if_exists(dir / "g"), 0);
    EXPECT_EQ(errno, 4321);

    auto r = expect_thrown([&] { rename(dir / "none", dir / "other"); }, "Files::RenameFailed");
    EXPECT_EQ(r.get("old_name").as_string(), dir / "none");
    auto l = expect_thrown([&] { link(dir / "h", dir / "h"); }, "Files::LinkFailed");
    EXPECT_EQ(l.error(), EEXIST);
    auto u = expect_thrown([&] { unlink_if_exists(dir.path()); }, "Files::UnlinkFailed");
    EXPECT_EQ(u.error(), EISDIR);
    auto s = expect_thrown([&] { seek(-1, 0, SEEK_SET); }, "Files::SeekFailed");
    EXPECT_EQ(s.error(), EBADF);
    expect_thrown([&] { fcntl(-1, F_GETFL); }, "Files::FcntlFailed");
    expect_thrown([&] { truncate(dir / "none", 0); }, "Files::TruncateFailed");
    EXPECT_EQ(errno, 4321);
}

}  // namespace
}  // namespace Velmor::Autodie

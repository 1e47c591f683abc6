/*
 * Checks the conversion between named fields and binary records, first with records made here and
 * then with ones the kernel fills in. A Pack is built from pairs of field name and template, and
 * its size is the sum of the fields, with no padding added.
 */
#include "Velmor/Pack.hpp"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "tests/unit/support/FilesFixture.hpp"
#include "Velmor/detail/Runtime.hpp"

namespace Velmor {
namespace {

// Values keep small unsigned numbers as plain integers.
std::uint64_t u64(const Value& v) { return v.is_uint() ? v.as_uint() : static_cast<std::uint64_t>(v.as_int()); }

TEST(Pack, TemplatesAreCheckedWhenMade) {
    // In turn: a name without a template, an unknown template letter, and a name used twice, which
    // could not have two entries in the unpacked map.
    EXPECT_THROW(Pack({"a", "Q", "b"}), PlainError);
    EXPECT_THROW(Pack({"a", "Z"}), PlainError);
    EXPECT_THROW(Pack({"a", "a"}), PlainError);
    Pack empty({});
    EXPECT_EQ(empty.sizeof_(), 0u);
    EXPECT_TRUE(empty.unpack_to_hashref("").empty());
}

TEST(Pack, RoundTripsZeroRecordsAndTruncation) {
    Pack limits({"rlim_cur", "Q", "rlim_max", "Q"});
    EXPECT_EQ(limits.sizeof_(), 16u);
    EXPECT_EQ(limits.malloc(), std::string(16, '\0'));
    // Fields missing from the map are packed as zeros.
    EXPECT_EQ(limits.pack_from_hashref({}), std::string(16, '\0'));
    Object values{{"rlim_cur", 1024}, {"rlim_max", 18446744073709551615ull}};
    Object back = limits.unpack_to_hashref(limits.pack_from_hashref(values));
    EXPECT_EQ(u64(back.at("rlim_cur")), 1024u);
    EXPECT_EQ(u64(back.at("rlim_max")), 18446744073709551615ull);

    // The fields follow one another without gaps: s takes bytes 0 and 1, c byte 2, name bytes 3 to
    // 6. The total is 25.
    Pack mixed({"s", "s", "c", "C", "name", "a4", "pad", "x2", "i", "i", "l", "L", "j", "j"});
    EXPECT_EQ(mixed.sizeof_(), 2u + 1 + 4 + 2 + 4 + 4 + 8);
    Object m{{"s", -2}, {"c", 255}, {"name", "ab"}, {"i", -7}, {"l", 4000000000ll}, {"j", -9}};
    Object u = mixed.unpack_to_hashref(mixed.pack_from_hashref(m));
    EXPECT_EQ(u.at("s").as_int(), -2);
    EXPECT_EQ(u64(u.at("c")), 255u);
    // A short text is filled up with null bytes, and unpacking keeps them.
    EXPECT_EQ(u.at("name").as_string(), std::string("ab\0\0", 4));
    EXPECT_EQ(u.at("i").as_int(), -7);
    EXPECT_EQ(u64(u.at("l")), 4000000000u);
    EXPECT_EQ(u.at("j").as_int(), -9);
    // x2 takes up two bytes but yields no entry.
    EXPECT_EQ(u.count("pad"), 0u);

    std::string record = limits.malloc();
    // Every length from 0 to 15 is too short for the 16-byte record and must throw.
    for (std::size_t cut = 0; cut < record.size(); ++cut) {
        EXPECT_THROW(limits.unpack_to_hashref(record.substr(0, cut)), Exception) << cut;
    }
}

TEST(Pack, KernelRecords) {
    Pack limits({"rlim_cur", "Q", "rlim_max", "Q"});
    std::string record = limits.malloc();
    // The kernel writes straight into the buffer, so malloc must return the record's full size.
    ASSERT_EQ(::syscall(SYS_getrlimit, RLIMIT_NOFILE, record.data()), 0);
    struct rlimit real;
    ::getrlimit(RLIMIT_NOFILE, &real);
    Object got = limits.unpack_to_hashref(record);
    EXPECT_EQ(u64(got.at("rlim_cur")), real.rlim_cur);
    EXPECT_EQ(u64(got.at("rlim_max")), real.rlim_max);

    test::ScratchDir dir;
    // Non-blocking, so a missing event makes the read fail at once instead of hanging the test.
    int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(fd, 0);
    int wd = ::inotify_add_watch(fd, dir.path().c_str(), IN_CREATE);
    test::put_file(dir / "born", "");
    char buf[4096];
    ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    Pack event({"wd", "i", "mask", "L", "cookie", "L", "len", "L"});
    ASSERT_EQ(event.sizeof_(), sizeof(struct inotify_event));
    ASSERT_GE(n, static_cast<ssize_t>(event.sizeof_()));
    // The buffer is longer than the record: the file name behind the header is left alone.
    Object e = event.unpack_to_hashref(std::string_view(buf, static_cast<std::size_t>(n)));
    EXPECT_EQ(e.at("wd").as_int(), wd);
    EXPECT_TRUE(u64(e.at("mask")) & IN_CREATE);
    // len counts the name with its closing null byte, so "born" needs at least 5.
    EXPECT_GE(u64(e.at("len")), 5u);
    EXPECT_STREQ(buf + event.sizeof_(), "born");
}

}  // namespace
}  // namespace Velmor

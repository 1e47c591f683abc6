/*
 * Runs the inotify wrapper against the real kernel: files in a scratch directory are created,
 * opened, written and deleted, and the decoded events are compared by watch descriptor, name and
 * flag list. One test polls a non-blocking instance after the fact, another blocks until a forked
 * child writes, and the last counts open descriptors around a refused flag.
 */
#include "Velmor/Inotify.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "tests/unit/support/FilesFixture.hpp"

namespace Velmor {
namespace {

using test::expect_thrown;
using Names = std::vector<std::string>;

std::size_t open_descriptors() { return test::list_dir("/proc/self/fd").size(); }

TEST(Inotify, EventsOnADirectoryInKernelOrder) {
    test::ScratchDir dir("proc9_inotify");
    Inotify watcher({"NONBLOCK"});
    EXPECT_TRUE(::fcntl(watcher.fileno(), F_GETFD) & FD_CLOEXEC) << "always close-on-exec";
    const int wd = watcher.add(dir.path(), {"CREATE", "DELETE", "CLOSE"});
    EXPECT_EQ(watcher.watches().at(wd), dir.path());
    EXPECT_TRUE(watcher.poll().empty()) << "nothing queued";

    // Creating and writing the file queues CREATE and CLOSE_WRITE; the read-only open and close
    // below adds CLOSE_NOWRITE, mkdir one event and unlink one, hence five.
    test::put_file(dir / "a", "x");
    ::close(::open((dir / "a").c_str(), O_RDONLY | O_CLOEXEC));
    ::mkdir((dir / "sub").c_str(), 0700);
    ::unlink((dir / "a").c_str());
    const auto events = watcher.poll();
    ASSERT_EQ(events.size(), 5u);
    const std::pair<std::string, Names> expected[] = {
        {"a", {"CREATE"}},
        {"a", {"CLOSE_WRITE"}},
        {"a", {"CLOSE_NOWRITE"}},
        {"sub", {"CREATE", "ISDIR"}},
        {"a", {"DELETE"}},
    };
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].wd, wd);
        EXPECT_EQ(events[i].name, expected[i].first) << i;
        EXPECT_EQ(events[i].flags, expected[i].second) << i;
    }
    // Dropping a watch makes the kernel queue a last IGNORED event, though nobody asked for that
    // flag.
    watcher.remove(wd);
    const auto last = watcher.poll();
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].flags, Names{"IGNORED"});
}

TEST(Inotify, ABlockingInstanceWaitsForAnEventOnAFile) {
    test::ScratchDir dir("proc9_inotify");
    const std::string file = dir / "pidfile";
    test::put_file(file, "1\n");
    Inotify watcher;
    watcher.add(file, {"CLOSE_WRITE", "MODIFY"});
    std::fflush(nullptr);
    const pid_t writer = ::fork();
    if (writer == 0) {
        ::usleep(100 * 1000);
        // Truncation alone counts as a modification, so the first event is MODIFY whether poll
        // wakes before or after the write.
        const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC);
        _exit(fd >= 0 && ::write(fd, "2\n", 2) == 2 && ::close(fd) == 0 ? 0 : 1);
    }
    const auto events = watcher.poll();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].name, "") << "a watched file has no name";
    EXPECT_EQ(events[0].flags, Names{"MODIFY"});
    int status = 0;
    ::waitpid(writer, &status, 0);
    EXPECT_EQ(status, 0);
}

TEST(Inotify, UnknownFlagsAreRefusedBeforeAnyCall) {
    const std::size_t before = open_descriptors();
    expect_thrown([] { Inotify w({"NONBLOCK", "CLOSE_WRITE"}); }, "Inotify::UnknownFlag");
    EXPECT_EQ(open_descriptors(), before) << "no instance was made";
    Inotify watcher;
    // The kernel sets ISDIR in events but takes no request for it.
    expect_thrown([&] { watcher.add("/", {"CREATE", "ISDIR"}); }, "Inotify::UnknownFlag");
    EXPECT_TRUE(watcher.watches().empty());
    expect_thrown([&] { watcher.add("/no/such/path/pk9", {"CREATE"}); }, "System::CallFailed");
}

}  // namespace
}  // namespace Velmor

/*
 * Checks write_all() on a non-blocking pipe: it gives up after its time limit when nobody reads,
 * waits as long as needed when the limit is 0, and reports a bad descriptor as a write failure.
 */
#include "Velmor/IO/Flush.hpp"

#include <gtest/gtest.h>

#include "tests/unit/support/FilesFixture.hpp"
#include "Velmor/FHUtils/Blocking.hpp"

namespace Velmor::IO::Flush {
namespace {

// Owns both ends; -1 marks an end that is not open. Only the writing end is made non-blocking, so
// a full pipe is reported to the writer while the reader can still wait.
struct Pipe {
    int r = -1, w = -1;
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) == 0) r = fds[0], w = fds[1];
        FHUtils::Blocking::set_non_blocking(w);
    }
    ~Pipe() {
        if (r >= 0) ::close(r);
        if (w >= 0) ::close(w);
    }
};

TEST(Flush, AFullPipeNobodyReadsTimesOut) {
    Pipe p;
    std::string big(1 << 20, 'x');  // far more than a pipe holds
    test::expect_thrown([&] { write_all(p.w, 0.1, big); }, "Timeout");
}

TEST(Flush, NoTimeLimitWaitsForTheReader) {
    Pipe p;
    std::string big(1 << 20, 'y');
    std::fflush(nullptr);
    pid_t reader = ::fork();
    if (reader == 0) {
        ::close(p.w);
        ::usleep(100000);  // the writer meets a full pipe first
        std::size_t total = 0;
        char buf[65536];
        ssize_t n;
        while ((n = ::read(p.r, buf, sizeof buf)) > 0) total += static_cast<std::size_t>(n);
        ::_exit(total == (1u << 20) ? 0 : 1);
    }
    ::close(p.r);
    // Keeps the destructor from closing the same number again, when it might already belong to
    // another file.
    p.r = -1;
    write_all(p.w, 0, big);  // 0: no limit
    ::close(p.w);
    // The writing end has to be closed before the wait: the reader stops only at end of file, so
    // each side would otherwise wait for the other.
    p.w = -1;
    int status = 0;
    ::waitpid(reader, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(Flush, AClosedDescriptorIsAWriteFailure) {
    auto e = test::expect_thrown([&] { write_all(-1, 1, "abc"); }, "Files::WriteFailed");
    EXPECT_EQ(e.error(), EBADF);
    // The exception carries the length of the text, 3 for "abc".
    EXPECT_EQ(e.get("length").to_int(), 3);
}

}  // namespace
}  // namespace Velmor::IO::Flush

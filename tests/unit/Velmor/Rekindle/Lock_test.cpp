/*
 * Takes real run locks on files in a scratch directory and checks who holds them, when they are
 * let go and which names or paths are refused. Each test first points Lock::LOCK_BASE into that
 * directory with a Local, which must outlive the locks made under it. Whether a lock is in force
 * is mostly asked from outside, through locked_elsewhere on the lock's path, since held() tells
 * only what the object believes. Two tests fork, so that a second process shares or contends for
 * the lock.
 */
#include "Velmor/Rekindle/Lock.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Velmor/Exception.hpp"
#include "Velmor/Local.hpp"
#include "Velmor/detail/Printable.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/TimeHiRes.hpp"
#include "tests/unit/support/LockProbe.hpp"

namespace Velmor::Rekindle {
namespace {

namespace fs = std::filesystem;

using test::locked_elsewhere;

class LockTest : public ::testing::Test {
  protected:
    test::ScratchDir scratch_{"lock-test"};
    // Copied from scratch_, so it must stay declared after it: members are initialised in the
    // order of their declaration.
    const std::string dir_ = scratch_.path();
};

TEST_F(LockTest, HeldFromConstructionUntilReleaseAndReleaseTwiceIsHarmless) {
    Local base(Lock::LOCK_BASE, dir_ + "/lock.");
    std::string path;
    {
        Lock lock("velmor-test-svc");
        path = lock.path();
        EXPECT_EQ(path, Lock::get_run_lock_file_for_service("velmor-test-svc"));
        // rfind from position 0 can match only at the start, so 0 means that the path begins with
        // the scratch directory.
        EXPECT_EQ(path.rfind(dir_ + "/", 0), 0u);
        EXPECT_TRUE(locked_elsewhere(path));
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(lock.release(), 1);
        EXPECT_FALSE(locked_elsewhere(path));
        EXPECT_EQ(lock.release(), 1);
        EXPECT_FALSE(lock.held());
    }
    // Destruction releases too, and the file stays for later runs.
    { Lock again("velmor-test-svc"); EXPECT_TRUE(locked_elsewhere(path)); }
    EXPECT_FALSE(locked_elsewhere(path));
    EXPECT_TRUE(fs::exists(path));
}

TEST_F(LockTest, AMissingRunDirectoryIsMadeAgain) {
    const std::string run = dir_ + "/run";
    // LOCK_BASE is a prefix of the file name, not a directory: with "/run/lock." the directory to
    // be made is "run".
    Local base(Lock::LOCK_BASE, run + "/lock.");
    {
        Lock lock("velmor-test-svc");
        EXPECT_TRUE(locked_elsewhere(lock.path()));
    }
    EXPECT_TRUE(fs::is_directory(run));
    // Only the last directory is made: a missing parent is still an error.
    Local deeper(Lock::LOCK_BASE, dir_ + "/missing/run/lock.");
    EXPECT_THROW(Lock("velmor-test-svc"), PlainError);
    EXPECT_FALSE(fs::exists(dir_ + "/missing"));
}

TEST_F(LockTest, InvalidOrEmptyNamesCreateNothing) {
    Local base(Lock::LOCK_BASE, dir_ + "/lock.");
    for (std::string bad : {"../etc/passwd", "a/b", "has space", "x\n", "foo@bar", "a*"}) {
        try {
            Lock lock(bad);
            ADD_FAILURE() << bad;
        } catch (const Exception& e) {
            EXPECT_TRUE(e.isa("Velmor::Exception::Params::Invalid")) << e.class_name();
            // Shown escaped: a line end in a name never starts a line of its own.
            EXPECT_EQ(e.get_string(), "“" + detail::printable(bad) + "” is not a valid service name.");
            EXPECT_EQ(e.get("name").to_string(), bad);
        }
    }
    EXPECT_THROW(Lock(""), PlainError);
    // Still empty after all the refused names, so none of them left a lock file behind.
    EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(LockTest, AForkedChildThatDropsItsCopyReleasesNothing) {
    Local base(Lock::LOCK_BASE, dir_ + "/lock.");
    Lock lock("velmor-test-fork");
    // Empties the stdio buffers before the fork, so that the child holds no copy of pending output
    // that could be printed twice.
    std::fflush(nullptr);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Both ways to let go are tried in the child. The destructor is called by hand because
        // _exit runs none.
        lock.release();
        lock.~Lock();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(locked_elsewhere(lock.path()));
}

TEST_F(LockTest, ASecondHolderWaitsForTheFirstAndGivesUpAtTheDeadline) {
    Local base(Lock::LOCK_BASE, dir_ + "/lock.");
    Local timeout(Lock::TIMEOUT, 2);
    const std::string path = Lock::get_run_lock_file_for_service("velmor-test-wait");

    // A holder that lets go after 0.6 s: the waiter gets the lock then.
    std::fflush(nullptr);
    int ready[2];
    // The byte in this pipe says that the child has the lock. Without it the parent could get
    // there first and would not wait at all.
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        {
            Lock held("velmor-test-wait");
            (void)!::write(ready[1], "x", 1);
            TimeHiRes::sleep(0.6);
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    char c;
    // The parent's write end is closed by now, so a child that dies early gives 0 here instead of
    // a read that hangs.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    {
        ASSERT_TRUE(locked_elsewhere(path));
        Lock waiter("velmor-test-wait");
        EXPECT_TRUE(waiter.held());
    }
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);

    // A holder that stays: the waiter throws after 1 to 2 seconds (the
    // upper bound leaves room for a busy machine; it only tells a waiter
    // that gives up from one that waits on).
    Lock first("velmor-test-wait");
    double start = TimeHiRes::time();
    EXPECT_THROW(Lock("velmor-test-wait"), PlainError);
    double waited = TimeHiRes::time() - start;
    EXPECT_GE(waited, 0.9);
    EXPECT_LT(waited, 10);
    EXPECT_TRUE(first.held());
}

TEST_F(LockTest, LocksOfDifferentServicesDoNotWaitForEachOther) {
    Local base(Lock::LOCK_BASE, dir_ + "/lock.");
    // If b did wait for a, its constructor would throw after this short limit and fail the test.
    Local timeout(Lock::TIMEOUT, 1);
    Lock a("velmor-test-a");
    Lock b("velmor-test-b");
    EXPECT_TRUE(a.held());
    EXPECT_TRUE(b.held());
}

}  // namespace
}  // namespace Velmor::Rekindle

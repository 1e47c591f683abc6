// Forked children that run the command's own code without a result.
#include "Velmor/ForkAsync.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "Velmor/Exception.hpp"
#include "Velmor/detail/Io.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/detail/UniqueFd.hpp"

namespace Velmor {
namespace {

TEST(ForkAsync, ThrowingChildExitsWithErrnoAndPrintsTwice) {
    detail::Pipe p;
    ASSERT_TRUE(detail::make_pipe(p));
    // The child inherits the open descriptor through the fork, so its number is enough.
    const int w = p.write.get();
    const pid_t pid = ForkAsync::do_in_child([w] {
        ::dup2(w, 2);
        // Set right before the throw, because this number becomes the exit status.
        errno = ENOENT;
        throw PlainError("child failure text");
    });
    // The parent's own write end has to go, or the read below would never see end of file.
    p.write.reset();
    std::string err;
    // Reading comes before waiting, so a child with much to print cannot block on a full pipe.
    ASSERT_TRUE(detail::read_to_end(p.read.get(), err).ok());
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_EQ(WEXITSTATUS(status), ENOENT);
    const auto first = err.find("child failure text");
    ASSERT_NE(first, std::string::npos);
    // Searching from one past the first match finds only a second printing of the text.
    EXPECT_NE(err.find("child failure text", first + 1), std::string::npos);
}

// The system error number at the throw comes first, then the exception's
// own error number, then 127.
TEST(ForkAsync, ExitStatusIsTheSystemErrorNumberFirst) {
    const struct {
        int system_error;
        std::optional<int> exception_error;
        int status;
    } cases[] = {{ENOENT, EACCES, ENOENT}, {0, EACCES, EACCES}, {0, std::nullopt, 127}, {EPERM, std::nullopt, EPERM}};
    // With 0 and EACCES the exception's number decides; with ENOENT and EACCES the system's does;
    // with neither, the status is 127.
    for (const auto& c : cases) {
        const pid_t pid = ForkAsync::do_in_child_quiet([&c] {
            Object params;
            if (c.exception_error) params["error"] = *c.exception_error;
            auto e = Exception::create("Files::OpenFailed", params);
            // Set after the exception is built, since building it may change errno. The 0 also
            // clears any value left from before the fork.
            errno = c.system_error;
            throw e;
        });
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status) << c.system_error;
    }
}

}  // namespace
}  // namespace Velmor

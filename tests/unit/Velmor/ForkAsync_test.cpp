// Forked children that run the command's own code without a result.
#include "Velmor/ForkAsync.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "Velmor/detail/Io.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/detail/UniqueFd.hpp"

namespace Velmor {
namespace {

TEST(ForkAsync, ThrowingChildExitsWithErrnoAndPrintsTwice) {
    detail::Pipe p;
    ASSERT_TRUE(detail::make_pipe(p));
    const int w = p.write.get();
    const pid_t pid = ForkAsync::do_in_child([w] {
        ::dup2(w, 2);
        errno = ENOENT;
        throw PlainError("child failure text");
    });
    p.write.reset();
    std::string err;
    ASSERT_TRUE(detail::read_to_end(p.read.get(), err).ok());
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_EQ(WEXITSTATUS(status), ENOENT);
    const auto first = err.find("child failure text");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(err.find("child failure text", first + 1), std::string::npos);
}

}  // namespace
}  // namespace Velmor

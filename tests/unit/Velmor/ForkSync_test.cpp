/*
 * Runs code in a forked child and checks what the parent gets back: returned values, a structured
 * exception, plain error text, or a retrieval error when no usable record arrives. The object form
 * keeps all of this for later questions, while the scalar form returns one value and leaves the
 * wait status in detail::child_status(). The child's exit status follows errno first and the
 * exception's own number second, so several children clear errno before they throw.
 */
#include "Velmor/ForkSync.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "Velmor/Exception.hpp"
#include "Velmor/Local.hpp"
#include "Velmor/detail/UniqueFd.hpp"
#include "Velmor/detail/Runtime.hpp"

namespace Velmor {
namespace {

TEST(ForkSync, ReturnsTheChildsValues) {
    // A nested object is included to show that structure survives the trip between the processes.
    const ForkSync run([] { return Array{1, "two", Value::object({{"three", 3}})}; });
    ASSERT_TRUE(run.return_());
    EXPECT_EQ(*run.return_(), (Array{1, "two", Value::object({{"three", 3}})}));
    EXPECT_EQ(run.had_error(), 0);
    EXPECT_EQ(run.CHILD_ERROR(), 0);
    EXPECT_TRUE(run.retrieve_error().empty());
    EXPECT_GT(run.pid(), 0);
}

TEST(ForkSync, FamilyExceptionComesBackStructured) {
    const auto run = ForkSync::new_quiet([]() -> Array {
        // A leftover errno would win over the exception's ENOENT in the exit status.
        errno = 0;
        throw Exception::create("Files::OpenFailed", Object{{"path", "/x"}, {"error", ENOENT}, {"mode", "<"}});
    });
    EXPECT_EQ(run.had_error(), 1);
    EXPECT_FALSE(run.return_());
    EXPECT_NE(run.exception().to_string().find("/x"), std::string::npos);
    ASSERT_TRUE(run.full_exception_text());
    ASSERT_TRUE(run.structured_exception());
    const auto& s = *run.structured_exception();
    EXPECT_EQ(s.class_name(), "Velmor::Exception::Files::OpenFailed");
    EXPECT_EQ(s.error(), ENOENT);
    EXPECT_EQ(s.error_text(), "No such file or directory");
    EXPECT_EQ(s.get("path").to_string(), "/x");
    // The child ended with the exception's error number.
    EXPECT_EQ(run.error_code(), ENOENT);
}

TEST(ForkSync, PlainErrorAndScalarForm) {
    const auto run = ForkSync::new_quiet([]() -> Array {
        errno = 0;
        throw PlainError("plain failure");
    });
    EXPECT_EQ(run.exception().to_string(), "plain failure");
    EXPECT_EQ(run.full_exception_text(), "plain failure");
    EXPECT_FALSE(run.structured_exception());
    // With errno cleared and no number in the exception, the last resort 127 is used.
    EXPECT_EQ(run.error_code(), 127);

    EXPECT_EQ(ForkSync::do_in_child_scalar([] { return Value("single"); }), Value("single"));
    EXPECT_EQ(detail::child_status(), 0);
    Local q(ForkSync::quiet, std::optional<bool>(true));
    EXPECT_TRUE(ForkSync::do_in_child_scalar([]() -> Value {
                    errno = EACCES;
                    throw PlainError("no");
                }).is_null());
    // This is a raw wait status, which keeps the exit code in its second byte: 13 for EACCES on
    // Linux becomes 3328.
    EXPECT_EQ(detail::child_status(), EACCES << 8);
}

TEST(ForkSync, ChildKilledBeforeWritingIsARetrievalError) {
    const ForkSync run([]() -> Array {
        ::raise(SIGKILL);
        return {};
    });
    // The child died without sending a record, so the parent reports a retrieval error as well as
    // the signal.
    EXPECT_FALSE(run.retrieve_error().empty());
    EXPECT_EQ(run.had_error(), 1);
    EXPECT_EQ(run.signal_code(), SIGKILL);
}

TEST(ForkSync, TooDeepResultIsARetrievalErrorOfAChildThatSucceeded) {
    // 99 levels of data, 101 with the record around it: the child's code
    // returned, so it ends with 0; the decoder refuses the record, and the
    // parent says so.
    const auto run = ForkSync::new_quiet([] {
        Value deep = 1;
        for (int i = 0; i < 99; ++i) {
            Array outer;
            outer.push_back(std::move(deep));
            deep = Value(std::move(outer));
        }
        // This array is the hundredth level around the value, and the record makes 101, one over
        // the limit of 100.
        return Array{deep};
    });
    EXPECT_EQ(run.CHILD_ERROR(), 0);
    EXPECT_EQ(run.retrieve_error(),
              "The child's result could not be read: Sereal document refused: nesting deeper than 100 at body "
              "position 109");
    EXPECT_FALSE(run.return_());
    EXPECT_EQ(run.had_error(), 1);
}

TEST(ForkSync, TermStopsTheChildAndEndsWith143) {
    ASSERT_TRUE(detail::install_term_handler());
    try {
        // The parent sends the signal to itself while the child sleeps, so the wait is what gets
        // interrupted.
        ForkSync::new_with_parent_callback([] { ::kill(::getpid(), SIGTERM); },
                                           []() -> Array {
                                               ::sleep(30);
                                               return {};
                                           });
        FAIL();
    } catch (const ExitRequest& e) {
        // 128 plus 15, the number of SIGTERM.
        EXPECT_EQ(e.status, 143);
    }
    // Clears the flag set by the signal, so later tests in this process do not act on it.
    detail::_term_received = 0;
    int status = 0;
    // -1 means there is no child left. 0 would mean one still running, and a process id one that
    // was never waited for.
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
}

}  // namespace
}  // namespace Velmor

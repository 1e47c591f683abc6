/*
 * Logs through one process-wide logger, created on first use or replaced by the caller, and checks
 * the log directory. Most log_ functions go through forward, which fetches the logger and calls
 * the given member under an errno guard. The directory checks do not use that logger:
 * logcheck_writable runs logcheck first, then tries a real write.
 */
#include "Velmor/Debug.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Exception.hpp"
#include "Velmor/Local.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/detail/UniqueFd.hpp"
#include "Velmor/detail/Io.hpp"

namespace Velmor::Debug {

namespace {

// The slot is allocated once and never deleted, so logging from a static destructor still finds
// it.
std::shared_ptr<Logger>& shared_logger() {
    static auto* slot = new std::shared_ptr<Logger>;
    return *slot;
}

}  // namespace

int debug_level(std::optional<int> new_level) {
    if (new_level) level = *new_level;
    return level;
}

// A null argument only reads; it cannot clear the slot. The returned pointer is a copy, which
// keeps a logger alive even if it is replaced meanwhile.
std::shared_ptr<Logger> logger(std::shared_ptr<Logger> set) {
    auto& slot = shared_logger();
    if (set) slot = std::move(set);
    if (!slot) {
        ErrnoGuard keep;
        slot = Logger::create();
    }
    return slot;
}

// Every front function keeps errno, also when the logger throws: the
// guard restores it while the exception unwinds.
namespace {

int forward(int (Logger::*method)(std::string_view), std::string_view message) {
    ErrnoGuard keep;
    return (*logger().*method)(message);
}

}  // namespace

int log_info(std::string_view message) { return forward(&Logger::info, message); }
int log_warn(std::string_view message) { return forward(&Logger::warn, message); }
int log_error(std::string_view message) { return forward(&Logger::error, message); }
int log_invalid(std::string_view message) { return forward(&Logger::invalid, message); }
int log_deprecated(std::string_view message) { return forward(&Logger::deprecated, message); }
int log_panic(std::string_view message) { return forward(&Logger::panic, message); }

int log_warn_no_backtrace(std::string_view message) {
    // Has to be a named object: it must last until forward returns for the setting to cover this
    // call.
    Local no_trace(Logger::ENABLE_BACKTRACE, std::optional<bool>(false));
    return forward(&Logger::warn, message);
}

void log_die(std::string_view message) {
    ErrnoGuard keep;
    logger()->die(message);
}

std::optional<Logger::Record> log_debug(const Value& message, CallSite where) {
    ErrnoGuard keep;
    return logger()->debug(message, std::nullopt, where);
}

std::uint64_t debug_hooks_value() {
    // A reference, so the assignment below fills _hooks_value itself. Later changes of the file's
    // size go unseen until that is reset.
    auto& value = _hooks_value;
    if (!value) {
        ErrnoGuard keep;
        struct stat st;
        // A 3-byte file gives 3; an empty one gives 0, the same as a missing one.
        value = ::stat(HOOKS_DEBUG_FILE.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    }
    return *value;
}

}  // namespace Velmor::Debug

namespace Velmor::LogCheck {

namespace {

constexpr std::string_view TEST_FILE_NAME = "/.logcheck_writable";
constexpr std::string_view TEST_CONTENT = "The log directory can be written.\n";

}  // namespace

void logcheck() {
    ErrnoGuard keep;
    struct stat st;
    if (::stat(log_dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
    throw PlainError(Logger::find_progname() + ": the log directory “" + log_dir +
                     "” does not exist; create the directory “" + log_dir + "” and try again.");
}

void logcheck_writable() {
    logcheck();
    ErrnoGuard keep;
    const std::string test_file = log_dir + std::string(TEST_FILE_NAME);
    int error = 0;
    {
        // O_NOFOLLOW: a symbolic link at the name makes the test fail, it is
        // never written through.
        detail::UniqueFd fd(::open(test_file.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd) {
            // Taken at once, since the lstat and unlink below may overwrite errno.
            error = errno;
        } else {
            error = detail::write_all(fd.get(), TEST_CONTENT).error;
            // Closing can reveal a delayed write error; an earlier write error takes precedence.
            if (!fd.close_checked() && error == 0) error = errno;
        }
    }
    // Whatever is at the name goes, a dangling link included: one left
    // behind would make every later check fail.
    struct stat st;
    if (::lstat(test_file.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(test_file.c_str());
    // Reported after the removal, so the test file of a failed write is cleaned up too.
    if (error != 0) {
        throw PlainError(Logger::find_progname() + ": the log directory “" + log_dir +
                         "” cannot be written: " + errno_text(error));
    }
}

}  // namespace Velmor::LogCheck

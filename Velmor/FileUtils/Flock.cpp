#include "Velmor/FileUtils/Flock.hpp"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Exception.hpp"
#include "Velmor/Fcntl.hpp"
#include "Velmor/detail/Link.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/LoadModule.hpp"
#include "Velmor/detail/Warn.hpp"
#include "Velmor/detail/ErrorText.hpp"

namespace Velmor::FileUtils {

namespace {

int operation_of(std::initializer_list<std::string_view> words) {
    std::vector<std::string> names;
    names.reserve(words.size());
    for (const auto& w : words) names.push_back("LOCK_" + std::string(w));
    return Fcntl::or_flags(std::vector<std::string_view>(names.begin(), names.end()));
}

std::string path_of_fd(int fd) {
    if (fd <= 0) return "";
    return detail::read_link("/proc/self/fd/" + std::to_string(fd)).value_or("");
}

// 0 on success, 1 when the lock is held elsewhere and NB was asked for;
// throws otherwise.  errno is the caller's afterwards in every case but a
// throw (whose exception carries the error).
int lock_fd(int fd, int op) {
    int failed_errno = 0;
    {
        ErrnoGuard keep;
        if (::flock(fd, op) != 0) failed_errno = errno;
    }
    if (failed_errno == 0) return 0;
    if (failed_errno == EWOULDBLOCK && (op & LOCK_NB)) return 1;
    throw Exception::create("Files::LockFailed",
                            Object{{"path", path_of_fd(fd)}, {"error", failed_errno}, {"operation", op}});
}

}  // namespace

std::optional<Flock> Flock::flock(detail::UniqueFd& handle, std::initializer_list<std::string_view> words) {
    const int op = operation_of(words);
    if (lock_fd(handle.get(), op) != 0) return std::nullopt;
    return Flock(std::move(handle), ::getpid());
}

bool Flock::flock(std::initializer_list<std::string_view> words) {
    const pid_t me = ::getpid();
    if (_pid != me)
        throw PlainError("The lock on descriptor " + std::to_string(fh_.get()) + " belongs to process " +
                         std::to_string(_pid) + ", not to process " + std::to_string(me) + ".");
    return lock_fd(fh_.get(), operation_of(words)) == 0;
}

Flock& Flock::operator=(Flock&& other) noexcept {
    if (this != &other) {
        unlock_and_close();
        fh_ = std::move(other.fh_);
        _pid = other._pid;
    }
    return *this;
}

Flock::~Flock() { unlock_and_close(); }

void Flock::unlock_and_close() noexcept {
    if (!fh_) return;
    // The lock belongs to the open file description, which a forked child
    // shares: unlocking there would release the parent's lock.
    if (_pid == ::getpid()) {
        ErrnoGuard keep;
        if (::flock(fh_.get(), LOCK_UN) != 0 && fh_.get() != 0) {
            detail::warn("Failed to unlock descriptor " + std::to_string(fh_.get()) + ": " +
                         detail::error_message(errno));
        }
    }
    fh_.reset();
}

VELMOR_REGISTER_MODULE("Velmor::FileUtils::Flock") {}

}  // namespace Velmor::FileUtils

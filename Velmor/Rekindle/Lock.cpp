#include "Velmor/Rekindle/Lock.hpp"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Exception.hpp"
#include "Velmor/FileUtils/Open.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/TimeHiRes.hpp"
#include "Velmor/Validate/Service.hpp"
#include "Velmor/detail/Path.hpp"
#include "Velmor/detail/Deadline.hpp"

namespace Velmor::Rekindle {

std::string Lock::get_run_lock_file_for_service(std::string_view service) {
    Validate::Service::validate_or_die(service);
    return LOCK_BASE + std::string(service) + ".lock";
}

Lock::Lock(std::string_view service) {
    if (service.empty()) throw PlainError("A run lock needs a service name.");
    path_ = get_run_lock_file_for_service(service);
    // One file per service, shared by every invocation and never removed;
    // 0600 so that no other user can hold root's lock.  O_NOFOLLOW: the lock
    // directory is the panel's, a planted link is refused.
    detail::UniqueFd handle;
    bool opened = FileUtils::Open::sysopen_with_real_perms(handle, path_, O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
    if (!opened && errno == ENOENT) {
        // The run directory lives on a file system that is emptied at boot:
        // the first invocation after it makes the directory again.
        if (const std::string dir = detail::split_path(path_).directory;
            path_.find('/') != std::string::npos && dir != "/") {
            if (::mkdir(dir.c_str(), 0755) == 0 || errno == EEXIST)
                opened = FileUtils::Open::sysopen_with_real_perms(handle, path_, O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
        }
    }
    if (!opened) {
        throw PlainError(fmt::format("The run lock file “{}” of the service “{}” could not be opened: {}", path_,
                                     service, errno_text(errno)));
    }
    _fh = _wait_for_ex_lock(handle, TIMEOUT);
    if (!_fh) {
        throw PlainError(fmt::format("The service “{}” is locked by another invocation ({}); gave up after {} seconds.",
                                     service, path_, TIMEOUT));
    }
}

int Lock::release() {
    _fh.reset();
    return 1;
}

std::optional<FileUtils::Flock> Lock::_wait_for_ex_lock(detail::UniqueFd& handle, int timeout) {
    const auto deadline = detail::Deadline::after(timeout);
    while (!deadline.passed()) {
        detail::check_term();
        if (auto locked = FileUtils::Flock::flock(handle, {"EX", "NB"})) return locked;
        TimeHiRes::sleep(POLL_INTERVAL);
    }
    return std::nullopt;
}

}  // namespace Velmor::Rekindle

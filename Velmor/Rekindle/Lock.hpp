// Velmor::Rekindle::Lock: the per-service run lock.
//
// Two invocations of the command never work on the same service at once:
// the service object takes this lock while it is built and drops it when it
// is destroyed.  The lock is an advisory exclusive flock() on one file per
// service under LOCK_BASE; the file is created when missing and never
// deleted.  flock() locks belong to the open file description, so the lock
// goes with the last descriptor of it: a process that dies by any path loses
// its lock.
//
// Only the process that took the lock releases it.  A child forked while the
// lock is held (a daemon the command starts) shares the description; it must
// not unlock it: the lock handle (Velmor::FileUtils::Flock) unlocks only in
// the locking process, and the descriptor is close-on-exec so an exec'd
// child never holds it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Velmor/Config/Install.hpp"
#include "Velmor/detail/UniqueFd.hpp"
#include "Velmor/FileUtils/Flock.hpp"

namespace Velmor::Rekindle {

class Lock final {
  public:
    /// Directory and name prefix of the lock files ("<LOCK_BASE><service>.lock").
    inline static std::string LOCK_BASE = std::string(Config::Install::RUN_DIR) + "/rekindle.";
    /// Seconds a second invocation waits for the lock.
    inline static int TIMEOUT = 196;
    /// Seconds between two attempts.
    inline static double POLL_INTERVAL = 0.25;

    /// Takes the exclusive lock for the service, waiting up to TIMEOUT
    /// seconds.  Throws PlainError for an empty name, an unopenable file or a
    /// time-out (each message names the service); Params::Invalid for a name
    /// the service-name validation rejects (nothing is created then).
    explicit Lock(std::string_view service);
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    /// Drops the lock handle (which unlocks in the locking process); returns
    /// 1, again on a second call.
    int release();

    /// True while this object holds its lock handle.
    bool held() const { return _fh.has_value(); }
    const std::string& path() const { return path_; }

    /// The lock file of a service; Params::Invalid for an invalid name.
    static std::string get_run_lock_file_for_service(std::string_view service);

    /// Tries a non-blocking exclusive lock on the handle every POLL_INTERVAL
    /// seconds until the whole-second deadline now+timeout passes; the lock
    /// handle once locked (the descriptor moves into it), none when the time
    /// ran out.  Throws ExitRequest{143} on SIGTERM, Files::LockFailed when
    /// flock() fails for another reason than a lock held elsewhere.
    static std::optional<FileUtils::Flock> _wait_for_ex_lock(detail::UniqueFd& handle, int timeout);

  private:
    std::string path_;
    /// Unlocks when dropped, in the locking process only (FileUtils::Flock).
    std::optional<FileUtils::Flock> _fh;
};

}  // namespace Velmor::Rekindle

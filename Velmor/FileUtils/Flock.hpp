// Velmor::FileUtils::Flock: an advisory flock(2) lock on an open file, held
// by a lock object that owns the descriptor.
//
// flock locks belong to the open file description: a forked child shares
// the parent's lock.  The lock object therefore records the process that
// took the lock and unlocks only there; a child that destroys its copy just
// closes its own descriptor, which leaves the parent's lock in place.
//
// Lock words: "SH" (shared), "EX" (exclusive), "NB" (non-blocking), "UN"
// (unlock); each becomes the constant "LOCK_" + word.
#pragma once

#include <sys/types.h>

#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "Velmor/detail/UniqueFd.hpp"

namespace Velmor::FileUtils {

class Flock final {
  public:
    /// Locks the descriptor of `handle`.  On success the descriptor moves
    /// into the returned lock object (`handle` is left empty).  When the
    /// lock is held elsewhere and "NB" was given: nullopt, `handle` keeps the
    /// descriptor and errno is what it was.  Any other failure throws
    /// Files::LockFailed (path, error, operation); an unknown word throws
    /// PlainError.
    [[nodiscard]] static std::optional<Flock> flock(detail::UniqueFd& handle, std::initializer_list<std::string_view> words);

    /// Locks again with other words ("UN", "SH" ...).  false when "NB" was
    /// given and the lock is held elsewhere; throws as above, and throws
    /// PlainError when called in a process other than the one that locked.
    [[nodiscard]] bool flock(std::initializer_list<std::string_view> words);

    Flock(Flock&& other) noexcept = default;
    Flock& operator=(Flock&& other) noexcept;
    Flock(const Flock&) = delete;
    Flock& operator=(const Flock&) = delete;
    /// In the locking process: unlocks (a failure is a warning on standard
    /// error) and closes.  In any other process: only closes.
    ~Flock();

    int fd() const noexcept { return fh_.get(); }
    pid_t pid() const noexcept { return _pid; }

  private:
    Flock(detail::UniqueFd fh, pid_t pid) noexcept : fh_(std::move(fh)), _pid(pid) {}
    void unlock_and_close() noexcept;

    detail::UniqueFd fh_;
    pid_t _pid;
};

}  // namespace Velmor::FileUtils

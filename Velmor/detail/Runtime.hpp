// Process-wide run-time state of the command: how it ends, the SIGTERM flag
// and the last child status.
//
// Ending the process is a throw of ExitRequest, which is no std::exception,
// so no `catch (const std::exception&)` can swallow it; main() catches it,
// runs the end-of-program hook and returns the status.  SIGTERM only sets a
// flag (the handler is installed without SA_RESTART, so blocking calls come
// back with EINTR); every wait calls check_term(), which throws
// ExitRequest{143}.
#pragma once

#include <csignal>
#include <optional>
#include <stdexcept>
#include <string>

// ExitRequest and PlainError are the command's own error kinds and keep
// their names in namespace Velmor; the SIGTERM flag and the child status
// are helpers in Velmor::detail.
namespace Velmor {

/// "exit N": thrown, caught in main().
struct ExitRequest {
    int status;
};

/// A plain `die "text"`.
class PlainError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace Velmor

namespace Velmor::detail {

/// The exit status the command uses when SIGTERM arrives.
inline constexpr int TERM_EXIT_STATUS = 143;

/// Set by the SIGTERM handler; read through term_pending() and check_term()
/// (a test forgets a SIGTERM it sent itself by assigning 0).
inline volatile std::sig_atomic_t _term_received = 0;

/// Installs the SIGTERM handler (no SA_RESTART).  Idempotent.  False, with
/// errno, when the system refuses it.
[[nodiscard]] bool install_term_handler() noexcept;
/// True once SIGTERM arrived (and the handler is installed).
bool term_pending() noexcept;
/// Throws ExitRequest{143} when SIGTERM arrived, else a deferred exit
/// request (once).  Call in every wait loop.
void check_term();

/// Keeps an exit request met where nothing may be thrown (a destructor, a
/// guard's clean-up step): the first one kept is thrown by the next
/// check_term(), or taken by the command's end.
void defer_exit(int status) noexcept;
/// The kept request's status, forgotten once taken; none when none is kept.
std::optional<int> take_deferred_exit() noexcept;

/// Records that a write to standard output failed with `error` outside
/// stdio (stdio keeps its own error indicator), so that the command's end
/// reports the output as lost.  The first error is kept.
void note_lost_output(int error) noexcept;
/// The recorded error number; 0 when no output was lost.
int lost_output() noexcept;

/// The wait status of the last waited-for child ($?); -1 when a command was
/// refused or could not be started.
int child_status() noexcept;
void set_child_status(int status) noexcept;

}  // namespace Velmor::detail

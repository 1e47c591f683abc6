// Velmor::AccessIds::ReducedPrivileges: whether this process runs with its
// effective IDs dropped to another user for a while, and the way back.
// The restart command never drops privileges, so PRIVS_REDUCED stays false
// unless a caller sets it.
#pragma once

#include <sys/types.h>

namespace Velmor::AccessIds::ReducedPrivileges {

/// True while privileges are reduced.
inline bool PRIVS_REDUCED = false;

/// Restores the effective user and group IDs to uid and gid (normally 0,
/// the saved IDs of a root process).  False with errno on failure.
bool _restore_privileges(uid_t uid, gid_t gid) noexcept;

}  // namespace Velmor::AccessIds::ReducedPrivileges

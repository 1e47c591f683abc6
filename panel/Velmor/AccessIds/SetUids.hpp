// Velmor::AccessIds::SetUids: switches the process permanently to a user.
#pragma once

#include <sys/types.h>

namespace Velmor::AccessIds::SetUids {

/// Sets the supplementary groups to gid alone, then the real, effective
/// and saved group and user IDs to gid and uid, in that order, and checks
/// that the privilege cannot come back.  False with errno on failure.
bool setuids(uid_t uid, gid_t gid) noexcept;

}  // namespace Velmor::AccessIds::SetUids

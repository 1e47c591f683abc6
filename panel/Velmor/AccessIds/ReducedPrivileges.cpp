#include "Velmor/AccessIds/ReducedPrivileges.hpp"

#include <unistd.h>

namespace Velmor::AccessIds::ReducedPrivileges {

bool _restore_privileges(uid_t uid, gid_t gid) noexcept {
    // The user ID first: changing the group needs the privilege back.
    if (::seteuid(uid) != 0) return false;
    if (::setegid(gid) != 0) return false;
    PRIVS_REDUCED = false;
    return true;
}

}  // namespace Velmor::AccessIds::ReducedPrivileges

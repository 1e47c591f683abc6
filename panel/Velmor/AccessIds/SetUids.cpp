/*
 * Drops to one user for good: the groups go first, because setresuid gives up the privilege to
 * change them, and regaining root must then fail.
 */
#include "Velmor/AccessIds/SetUids.hpp"

#include <grp.h>
#include <unistd.h>

#include <cerrno>

namespace Velmor::AccessIds::SetUids {

bool setuids(uid_t uid, gid_t gid) noexcept {
    if (::setgroups(1, &gid) != 0) return false;
    if (::setresgid(gid, gid, gid) != 0) return false;
    if (::setresuid(uid, uid, uid) != 0) return false;
    if (uid != 0 && ::setuid(0) == 0) {
        errno = EPERM;
        return false;
    }
    return true;
}

}  // namespace Velmor::AccessIds::SetUids

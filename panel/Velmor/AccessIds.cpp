#include "Velmor/AccessIds.hpp"

#include <sys/wait.h>

#include "Velmor/AccessIds/SetUids.hpp"
#include "Velmor/ForkAsync.hpp"
#include "Velmor/Kill/Single.hpp"
#include "Velmor/PwCache.hpp"
#include "Velmor/detail/Child.hpp"
#include "Velmor/detail/Runtime.hpp"

namespace Velmor::AccessIds {

bool runasuser(const std::string& user, const std::function<void()>& code) {
    const auto record = PwCache::getpwnam_noshadow(user);
    if (!record) return false;
    const auto uid = record->uid();
    const auto gid = record->gid();
    if (!uid || !gid) return false;
    // The child ends with _exit: 0 when the code returned, non-zero when
    // the switch or the code failed.
    const pid_t pid = ForkAsync::do_in_child([&] {
        if (!SetUids::setuids(*uid, *gid)) throw ExitRequest{1};
        code();
    });
    const int status = detail::wait_child(pid, Kill::Single::safekill_single_pid);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace Velmor::AccessIds

#include "Velmor/OS.hpp"

#include <sys/stat.h>

#include "Velmor/ErrnoGuard.hpp"

namespace Velmor::OS {

// Not built yet: asks the running system (systemd's run-time directory)
// instead of the distribution's facts.
bool is_systemd() {
    ErrnoGuard keep;
    struct stat st;
    return ::lstat(SYSTEMD_RUNTIME_DIR.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Not built yet: no service has a unit name of its own.
const std::map<std::string, std::string, std::less<>>& systemd_service_name_map() {
    static const std::map<std::string, std::string, std::less<>> none;
    return none;
}

}  // namespace Velmor::OS

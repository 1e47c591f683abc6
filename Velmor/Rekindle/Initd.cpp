#include "Velmor/Rekindle/Initd.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Validate/FilesystemNodeName.hpp"

namespace Velmor::Rekindle::Initd {

bool has_service_via_initd(std::string_view service) {
    if (service.empty()) return false;
    Validate::FilesystemNodeName::validate_or_die(service);
    ErrnoGuard keep;
    const std::string path = INIT_D_DIR + "/" + std::string(service);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return ::access(path.c_str(), X_OK) == 0;
}

}  // namespace Velmor::Rekindle::Initd

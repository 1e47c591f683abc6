#include "Velmor/StatCache.hpp"

#include <sys/stat.h>

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/LoadModule.hpp"

namespace Velmor::StatCache {

std::optional<Times> cachedmtime_ctime(const std::string& path) {
    ErrnoGuard keep;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return Times{st.st_mtim.tv_sec, st.st_ctim.tv_sec};
}

}  // namespace Velmor::StatCache

VELMOR_REGISTER_MODULE("Velmor::StatCache") {}

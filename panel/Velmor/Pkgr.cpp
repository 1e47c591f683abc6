#include "Velmor/Pkgr.hpp"

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/SafeRun/Simple.hpp"

namespace Velmor::Pkgr {

std::optional<std::string> get_package_version(std::string_view name) {
    ErrnoGuard keep;
    if (name.empty() || name.front() == '-') return std::nullopt;
    // One line "<state>\t<version>"; a package that is not installed gives
    // another state or no line at all.
    auto out = SafeRun::Simple::saferunnoerror(
        {DPKG_QUERY, "-W", "-f=${db:Status-Status}\\t${Version}\\n", "--", std::string(name)});
    if (!out) return std::nullopt;
    const std::string prefix = "installed\t";
    if (out->compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    std::string version = out->substr(prefix.size());
    if (auto nl = version.find('\n'); nl != std::string::npos) version.resize(nl);
    if (version.empty()) return std::nullopt;
    return version;
}

}  // namespace Velmor::Pkgr

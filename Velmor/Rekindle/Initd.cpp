#include "Velmor/Rekindle/Initd.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/OS.hpp"
#include "Velmor/Validate/FilesystemNodeName.hpp"

namespace Velmor::Rekindle::Initd {

namespace {

bool is_executable_file(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string script_name(std::string_view service) {
    const auto map = OS::systemd_service_name_map();
    auto it = map.find(service);
    if (it == map.end()) return std::string(service);
    std::string name = it->second;
    constexpr std::string_view SUFFIX = ".service";
    if (name.size() > SUFFIX.size() && name.compare(name.size() - SUFFIX.size(), SUFFIX.size(), SUFFIX) == 0) {
        name.resize(name.size() - SUFFIX.size());
    }
    // A mapped name that is no single file name is never looked up.
    if (!Validate::FilesystemNodeName::is_valid(name)) return std::string(service);
    return name;
}

bool has_service_via_initd(std::string_view service) {
    if (service.empty()) return false;
    Validate::FilesystemNodeName::validate_or_die(service);
    ErrnoGuard keep;
    if (is_executable_file(INIT_D_DIR + "/" + std::string(service))) return true;
    const std::string mapped = script_name(service);
    return mapped != service && is_executable_file(INIT_D_DIR + "/" + mapped);
}

}  // namespace Velmor::Rekindle::Initd

// Velmor::PHPFPM::Controller: the PHP versions whose FastCGI process
// manager is installed (a pool directory per version under /etc/php).
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Velmor/LoadModule.hpp"

namespace Velmor::PHPFPM::Controller {

namespace {
std::vector<std::string> get_phpfpm_versions() {
    std::vector<std::string> versions;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/etc/php", ec))
        if (std::filesystem::is_directory(e.path() / "fpm", ec)) versions.push_back(e.path().filename().string());
    return versions;
}
}  // namespace

VELMOR_REGISTER_MODULE("Velmor::PHPFPM::Controller") {
    using PhpVersions = std::function<std::vector<std::string>()>;
    LoadModule::provide<PhpVersions>("Velmor::PHPFPM::Controller", "get_phpfpm_versions",
                                     PhpVersions(&get_phpfpm_versions));
}

}  // namespace Velmor::PHPFPM::Controller

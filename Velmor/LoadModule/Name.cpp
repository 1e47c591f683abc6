#include "Velmor/LoadModule/Name.hpp"

#include <dirent.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Exception.hpp"
#include "Velmor/FileUtils/LinkTest.hpp"
#include "Velmor/LoadModule/Utils.hpp"
#include "Velmor/detail/Warn.hpp"
#include "Velmor/LoadModule.hpp"
#include "Velmor/detail/ErrorText.hpp"

namespace Velmor::LoadModule::Name {

std::vector<std::string> get_module_names_from_directory(const std::string& directory) {
    std::vector<std::string> names;
    if (!FileUtils::LinkTest::get_type(directory)) return names;
    ErrnoGuard keep;
    DIR* dir = ::opendir(directory.c_str());  // glibc opens it close-on-exec
    if (dir == nullptr)
        throw Exception::create("Files::DirOpenFailed", Object{{"path", directory}, {"error", errno}});
    const auto suffix = Utils::SUFFIX;
    int read_error = 0;
    while (true) {
        errno = 0;
        const dirent* ent = ::readdir(dir);
        if (ent == nullptr) {
            read_error = errno;
            break;
        }
        const std::string_view entry = ent->d_name;
        if (entry.size() > suffix.size() && entry.substr(entry.size() - suffix.size()) == suffix)
            names.emplace_back(entry.substr(0, entry.size() - suffix.size()));
    }
    if (::closedir(dir) != 0)
        Velmor::detail::warn("Failed to close the directory “" + directory + "”: " + Velmor::detail::error_message(errno));
    if (read_error != 0)
        throw Exception::create("Files::DirReadFailed", Object{{"path", directory}, {"error", read_error}});
    return names;
}

VELMOR_REGISTER_MODULE("Velmor::LoadModule::Name") {}

}  // namespace Velmor::LoadModule::Name

// Small layers for the installation's service-state modules: each answers
// from a marker file of its own in the panel's configuration directory.
#include "Velmor/Services/StateModules.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "Velmor/Config/Install.hpp"
#include "Velmor/Exception.hpp"
#include "Velmor/LoadModule.hpp"

namespace Velmor::Services::StateModules {

namespace {

std::string marker(std::string_view name) {
    return std::string(Velmor::Config::Install::ETC_DIR) + "/" + std::string(name);
}

// Any stat failure counts as absent, and since stat follows links, so does a dangling symbolic
// link.
bool exists(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0;
}

// The path is built once, when the entry is provided, but the file is tested at each call, so a
// changed marker shows at once. With when_present false, a missing file gives false == false,
// hence 1; with true, a missing file gives 0.
Answer present(std::string_view name, bool when_present) {
    return [file = marker(name), when_present] { return Value(exists(file) == when_present ? 1 : 0); };
}

// A remote database server: the host of the superuser's client settings is
// not this machine.
Value remote_mysql() {
    std::ifstream in("/root/.my.cnf");
    for (std::string line; std::getline(in, line);) {
        // The first line that begins with "host" decides, whatever section it stands in; a missing
        // file or no such line gives 0.
        if (!line.starts_with("host")) continue;
        const std::size_t eq = line.find('=');
        std::string host = eq == std::string::npos ? std::string() : line.substr(eq + 1);
        host.erase(0, host.find_first_not_of(" \t\"'"));
        // For a blank value the search returns npos, and npos + 1 wraps to 0, so the string stays
        // empty and counts as local. A value of "db1" in quotes is trimmed to db1 and gives 1.
        host.erase(host.find_last_not_of(" \t\"'\r") + 1);
        return Value(host.empty() || host == "localhost" || host == "127.0.0.1" || host == "::1" ? 0 : 1);
    }
    return Value(0);
}

}  // namespace

Value call(std::string_view module, std::string_view entry) {
    LoadModule::load_scriptvm_module(module);
    // The lookup comes after the load and asks for the type Answer, the one that can be called
    // without arguments.
    const auto* f = LoadModule::find_entry<Answer>(module, entry);
    if (!f)
        throw Exception::create("Modules::LoadFailed",
                                Object{{"module", std::string(module)},
                                       {std::string(LoadModule::LOAD_ERROR_FIELD), "no entry " + std::string(entry)}});
    return (*f)();
}

VELMOR_REGISTER_MODULE("Velmor::Analytics::Enabled") {
    LoadModule::provide<Answer>("Velmor::Analytics::Enabled", "is_enabled", present("analytics.disabled", false));
}
VELMOR_REGISTER_MODULE("Velmor::GreyList::Config") {
    LoadModule::provide<Answer>("Velmor::GreyList::Config", "is_enabled", present("greylist.enabled", true));
    LoadModule::provide<Answer>("Velmor::GreyList::Config", "disable", [] {
        ::unlink(marker("greylist.enabled").c_str());
        // The result tells whether the marker is gone, not whether unlink succeeded, so disabling
        // twice gives 1 both times.
        return Value(exists(marker("greylist.enabled")) ? 0 : 1);
    });
}
VELMOR_REGISTER_MODULE("Velmor::Config::Bulwark") {
    LoadModule::provide<Answer>("Velmor::Config::Bulwark", "is_enabled", present("bulwark.enabled", true));
}
VELMOR_REGISTER_MODULE("Velmor::Services::Enabled::Spamd") {
    LoadModule::provide<Answer>("Velmor::Services::Enabled::Spamd", "is_enabled", present("spamd.disabled", false));
}
VELMOR_REGISTER_MODULE("Velmor::ServiceConfig::vldavd") {
    LoadModule::provide<Answer>("Velmor::ServiceConfig::vldavd", "is_needed", present("vldavd.unneeded", false));
}
VELMOR_REGISTER_MODULE("Velmor::MysqlUtils::MyCnf::Basic") {
    LoadModule::provide<Answer>("Velmor::MysqlUtils::MyCnf::Basic", "is_remote_mysql", Answer(&remote_mysql));
}
VELMOR_REGISTER_MODULE("Velmor::Services::List") {
    LoadModule::provide<Canonicalize>(
        "Velmor::Services::List", "canonicalize_service", [](const std::string& name, int, const Value&) {
            // The name is returned unchanged and the other two arguments are ignored; "spamd" is
            // looked up as spamd.disabled, the same marker that the Spamd module reads.
            return Value(Object{{"name", name}, {"enabled", exists(marker(name + ".disabled")) ? 0 : 1}});
        });
}
VELMOR_REGISTER_MODULE("Velmor::FileUtils::TouchFile") {
    LoadModule::provide<TouchFile>("Velmor::FileUtils::TouchFile", "touchfile", [](const std::string& path) {
        // Without O_TRUNC an existing file keeps its content. O_NOFOLLOW makes a symbolic link as
        // the last path component fail, and O_NONBLOCK makes a FIFO without a reader fail instead
        // of hanging the caller.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0644);
        if (fd < 0) return false;
        ::close(fd);
        return true;
    });
}

}  // namespace Velmor::Services::StateModules

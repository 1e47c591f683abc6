#include "Velmor/Services/Enabled.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>

#include <fmt/format.h>

#include "Velmor/Config/LoadVlConf.hpp"
#include "Velmor/Dovecot/Constants.hpp"
#include "Velmor/Exception.hpp"
#include "Velmor/GlobalCache.hpp"
#include "Velmor/LoadFile.hpp"
#include "Velmor/LoadModule.hpp"
#include "Velmor/Regex.hpp"
#include "Velmor/Server/Type/Role.hpp"
#include "Velmor/Services/Installed.hpp"
#include "Velmor/Services/StateModules.hpp"
#include "Velmor/Validate/AnyAllMatcher.hpp"
#include "Velmor/Validate/Service.hpp"
#include "Velmor/detail/Warn.hpp"

namespace Velmor::Services::Enabled {

namespace {

// A service decided by one configuration key.
struct ConfigRule {
    std::string_view key;
    bool true_disables;
};
const std::map<std::string, ConfigRule, std::less<>>& services_status_from_velmor_config() {
    static const std::map<std::string, ConfigRule, std::less<>> t = {{"mailman", {"skipmailman", true}}};
    return t;
}

// Services that need not be installed to be enabled.
bool in_installed_service_exceptions(std::string_view s) {
    static const std::vector<std::string_view> names = {
        "vlanalyticsd", "velmor_php_fpm", "vlgreylistd", "vlbulwarkd", "vlipv6", "vlsrvd", "dns",     "zonekeeper",
        "ftp",          "ftpd",           "ipaliases",   "lmtp",       "mail",   "named",  "jobpumpd", "logtrackd"};
    return std::find(names.begin(), names.end(), s) != names.end();
}

// Services whose disable files are not the default pair: the first path
// is in the panel's directory (D), the others there or in the legacy one (L).
std::optional<std::vector<std::string>> disable_files_exception(std::string_view service) {
    const std::string D = DISABLE_DIR + "/";
    const std::string L = LEGACY_DISABLE_DIR + "/";
    static const std::map<std::string, std::vector<std::pair<bool, std::string>>, std::less<>> t = {
        {"bind", {{1, "binddisable"}, {1, "nameddisable"}, {0, "nameddisable"}}},
        {"dns", {{1, "dnsdisable"}, {1, "nameddisable"}, {0, "nameddisable"}}},
        {"ftp", {{1, "ftpddisable"}, {0, "ftpddisable"}}},
        {"httpd", {{1, "httpddisable"}, {1, "apachedisable"}, {0, "httpddisable"}}},
        {"imap", {{1, "imapdisable"}, {1, "imapddisable"}, {0, "imapddisable"}}},
        {"mail", {{1, "maildisable"}, {1, "eximdisable"}}},
        {"mydns", {{1, "mydnsdisable"}, {1, "nameddisable"}, {0, "mydnsdisable"}}},
        {"mysql", {{1, "mysqldisable"}, {0, "mysqldisable"}}},
        {"nsd", {{1, "nsddisable"}, {1, "nameddisable"}, {0, "nsddisable"}}},
        {"pdns", {{1, "pdnsdisable"}, {1, "nameddisable"}, {0, "pdnsdisable"}}},
        {"pop", {{1, "popdisable"}, {0, "popdisable"}}},
        {"postgresql", {{1, "postgresdisable"}, {0, "postgresdisable"}}},
        {"rsyslogd", {{1, "rsyslogddisable"}, {1, "syslogddisable"}}},
        {"logtrackd", {{1, "logtrackddisable"}, {0, "logtrackddisable"}}},
    };
    const auto it = t.find(service);
    if (it == t.end()) return std::nullopt;
    std::vector<std::string> paths;
    for (const auto& [panel, name] : it->second) paths.push_back((panel ? D : L) + name);
    return paths;
}

bool has_config_rule(std::string_view s) { return services_status_from_velmor_config().contains(s); }

// The answer of an installation module's state function as 1 or 0.
int module_answer(std::string_view module, std::string_view entry = "is_enabled") {
    return is_true(StateModules::call(module, entry)) ? 1 : 0;
}

// stat() that reports whether the test itself failed (not a missing file).
enum class Exists { Yes, No, Unknown };
Exists exists(const std::string& path, int& error) {
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0) return Exists::Yes;
    error = errno;
    return error == ENOENT ? Exists::No : Exists::Unknown;
}

}  // namespace

int is_enabled(std::string_view service_in) {
    if (service_in.empty()) return -1;
    std::string service(service_in);
    if (service == "vlanalyticsd") return module_answer("Velmor::Analytics::Enabled");
    if (service == "vlgreylistd") return module_answer("Velmor::GreyList::Config");
    if (service == "vlbulwarkd") return module_answer("Velmor::Config::Bulwark");
    if (service == "imap") return get_dovecot_enabled_protocols().contains("imap") ? 1 : 0;
    if (service == "pop") return get_dovecot_enabled_protocols().contains("pop3") ? 1 : 0;
    if (service == "lmtp") {
        if (is_enabled("imap") == 0) return 0;
    } else if (service == "ipaliases") {
        LoadModule::load_scriptvm_module("Velmor::Services::List");
        const auto* canon = LoadModule::find_entry<StateModules::Canonicalize>("Velmor::Services::List", "canonicalize_service");
        if (!canon) return -1;
        const Value record = (*canon)(service, 1, Value(Object{}));
        const Value* enabled = record.find("enabled");
        return enabled && is_true(*enabled) ? 1 : 0;
    } else if (service == "named" || service == "bind") {
        service = "dns";
    } else if (service == "mysqld") {
        service = "mysql";
    } else if (service == "vldavd") {
        if (module_answer("Velmor::ServiceConfig::vldavd", "is_needed") == 0) return 0;
    } else if (service == "clamd") {
        if (Server::Type::is_namesolo()) return 0;
    } else if (service == "vlsrvd" || service == "velmorlogd") {
        return 1;
    }
    if (has_config_rule(service))
        if (const auto decided = _process_service_status_from_vlconf(service)) return *decided;
    if (!in_installed_service_exceptions(service) && !Installed::service_is_installed(service)) return 0;
    if (service == "spamd") {
        try {
            const Value answer = StateModules::call("Velmor::Services::Enabled::Spamd", "is_enabled");
            if (!answer.is_null()) return is_true(answer) ? 1 : 0;
            detail::warn("The spam daemon’s own module gave no enabled state.");
        } catch (const std::exception& e) {
            detail::warn(std::string("The spam daemon’s own module failed: ") + e.what());
        }
        return 1;
    }
    return _check_for_disabled_file(service);
}

std::optional<int> _process_service_status_from_vlconf(std::string_view service) {
    const auto& rules = services_status_from_velmor_config();
    const auto it = rules.find(service);
    if (it == rules.end()) return std::nullopt;
    const Value& conf = Config::LoadVlConf::loadvlconf_not_copy();
    const Value* v = conf.find(it->second.key);
    const bool set = v && is_true(*v);
    return it->second.true_disables ? (set ? 0 : 1) : (set ? 1 : 0);
}

int _check_for_disabled_file(std::string_view service) {
    const auto files = get_files_for_service(service);
    if (!files) return -1;
    for (const auto& path : *files) {
        int error = 0;
        switch (exists(path, error)) {
            case Exists::Yes:
                return 0;
            case Exists::Unknown:
                detail::warn(fmt::format("The system could not check the disable file “{}”: {}", path, errno_text(error)));
                break;
            case Exists::No:
                break;
        }
    }
    return 1;
}

bool service_has_files(std::string_view service) {
    if (service.empty()) return false;
    return service == "imap" || service == "pop" || !has_config_rule(service);
}

std::optional<std::vector<std::string>> get_files_for_service(std::string_view service) {
    // The name becomes part of a path that root creates and removes.
    if (!Validate::Service::is_valid(service) || !service_has_files(service)) return std::nullopt;
    if (auto listed = disable_files_exception(service)) return listed;
    return std::vector<std::string>{DISABLE_DIR + "/" + std::string(service) + "disable",
                                    LEGACY_DISABLE_DIR + "/" + std::string(service) + "disable"};
}

std::optional<bool> touch_disable_file(std::string_view service) {
    if (service.empty() || !Validate::Service::is_valid(service)) return std::nullopt;
    if (is_enabled(service) == 0) return true;
    if (service == "vlgreylistd") return module_answer("Velmor::GreyList::Config", "disable") == 1;
    if (!service_has_files(service)) return true;
    const auto files = get_files_for_service(service);
    if (!files || files->empty()) return std::nullopt;
    LoadModule::load_scriptvm_module("Velmor::FileUtils::TouchFile");
    const auto* touch = LoadModule::find_entry<StateModules::TouchFile>("Velmor::FileUtils::TouchFile", "touchfile");
    if (!touch) return std::nullopt;
    return (*touch)(files->front());
}

std::optional<int> remove_disable_files(std::string_view service) {
    if (service.empty() || !Validate::Service::is_valid(service)) return std::nullopt;
    if (!service_has_files(service)) return 1;
    const auto files = get_files_for_service(service);
    if (!files) return 1;
    int result = 1;
    for (const auto& path : *files) {
        struct stat st{};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) != 0) result = 0;
    }
    // A link or a directory left in place still disables the service:
    // never report it enabled again then.
    if (result == 1 && _check_for_disabled_file(service) == 0) result = 0;
    return result;
}

std::set<std::string> get_dovecot_enabled_protocols() {
    std::string text;
    try {
        struct stat st{};
        if (::stat(Dovecot::Constants::PROTOCOLS_FILE.c_str(), &st) == 0) {
            text = LoadFile::load(Dovecot::Constants::PROTOCOLS_FILE);
        } else {
            const std::string conf = LoadFile::load(DOVECOT_CONF_FILE);
            static const Regex& re = Regex::cached(R"((?m)^protocols:[ \t]*([^\n]+))");
            if (!conf.empty())
                if (const auto m = re.match(conf)) text = m->str(1);
        }
    } catch (const std::exception& e) {
        if (!std::getenv("VELMOR_BASE_INSTALL"))
            detail::warn(std::string("The mail server’s protocols could not be read: ") + e.what());
    }
    // Any white space ends the list and separates its names.
    std::set<std::string> protocols;
    const auto take = [&](std::string_view list) {
        std::size_t i = 0;
        while (i < list.size()) {
            while (i < list.size() && std::isspace(static_cast<unsigned char>(list[i]))) ++i;
            const std::size_t start = i;
            while (i < list.size() && !std::isspace(static_cast<unsigned char>(list[i]))) ++i;
            if (start < i) protocols.emplace(list.substr(start, i - start));
        }
    };
    take(text);
    if (protocols.empty()) take(DEFAULT_PROTOCOLS);
    return protocols;
}

int is_provided(std::string_view service) {
    const int answer = is_enabled(service);
    if (answer == 0 && service.starts_with("mysql")) {
        const Value cached = GlobalCache::data("mysql", "remote");
        if (!cached.is_null()) return is_true(cached) ? 1 : 0;
        return module_answer("Velmor::MysqlUtils::MyCnf::Basic", "is_remote_mysql");
    }
    return answer;
}

int are_enabled(const std::vector<std::string>& services, std::string_view match) {
    return Validate::AnyAllMatcher::match(services, match, [](const std::string& s) { return is_enabled(s) != 0; });
}

int are_provided(const std::vector<std::string>& services, std::string_view match) {
    return Validate::AnyAllMatcher::match(services, match, [](const std::string& s) { return is_provided(s) != 0; });
}

}  // namespace Velmor::Services::Enabled

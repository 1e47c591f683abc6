#include "Velmor/Services/Installed.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "Velmor/Binaries.hpp"
#include "Velmor/Config/Httpd/WS4.hpp"
#include "Velmor/DbUtils.hpp"
#include "Velmor/Debug.hpp"
#include "Velmor/FindBin.hpp"
#include "Velmor/LoadModule.hpp"
#include "Velmor/OS.hpp"
#include "Velmor/Server/Type/Role.hpp"
#include "Velmor/Validate/Service.hpp"
#include "Velmor/Vigild/Config.hpp"

namespace Velmor::Services {

const std::vector<std::string> AlwaysInstalled::SERVICES = {
    "vlsrvd",      "vigild",      "jobpumpd",    "logtrackd", "zonekeeper", "velmor_php_fpm",
    "vlanalyticsd", "vlgreylistd", "vlbulwarkd", "ipaliases", "vlipv6"};

namespace Installed {

namespace {

bool executable(const std::string& p) { return !p.empty() && ::access(p.c_str(), X_OK) == 0; }

// A program of the fixed table that can be run.
bool known_binary(std::string_view name) {
    return executable(Binaries::find(name).value_or(std::string()));
}

bool found(std::string_view name) { return FindBin::findbin(name).has_value(); }
bool not_namesolo() { return Server::Type::is_namesolo() == 0; }

std::map<std::string, Probe, std::less<>> make_probes() {
    using PhpVersions = std::function<std::vector<std::string>()>;
    return {
        {"clamd", [] { return known_binary("clamd"); }},
        {"vldavd", not_namesolo},
        {"exim", [] { return known_binary("exim"); }},
        {"exim_altport", [] { return known_binary("exim"); }},
        {"ftpd", [] { return not_namesolo() && (found("pure-ftpd") || found("proftpd")); }},
        {"httpd", [] { return Config::Httpd::WS4::is_ws4() == 1; }},
        {"imap", not_namesolo},
        {"pop", not_namesolo},
        {"mailman", not_namesolo},
        {"mysql", [] { return DbUtils::find_mysqld().has_value(); }},
        {"postgresql", [] { return DbUtils::find_postmaster().has_value(); }},
        {"velmorlogd", [] { return true; }},
        {"rsyslogd", [] { return found("rsyslogd"); }},
        {"spamd", [] { return known_binary("spamd"); }},
        {"sshd", [] { return executable(FindBin::findbin("sshd").value_or(std::string())); }},
        {"crond", [] { return executable(OS::cron_bin_path()); }},
        {"nscd", [] { return found("nscd"); }},
        // The system log daemon of every supported distribution is rsyslog's,
        // whichever of its two names the panel uses.
        {"syslogd", [] { return found("rsyslogd"); }},
        {"p0f", [] {
             struct stat st{};
             return ::stat("/usr/sbin/p0f", &st) == 0;
         }},
        {"apache_php_fpm", [] {
             constexpr std::string_view module = "Velmor::PHPFPM::Controller";
             LoadModule::load_scriptvm_module(module);
             const auto* versions = LoadModule::find_entry<PhpVersions>(module, "get_phpfpm_versions");
             return versions && !(*versions)().empty();
         }},
        {"pdns", [] { return known_binary("pdns_server"); }},
    };
}

}  // namespace

std::map<std::string, Probe, std::less<>>& probes() {
    static std::map<std::string, Probe, std::less<>> p = make_probes();
    return p;
}

bool _service_has_vigild_file(std::string_view service) {
    struct stat st{};
    return ::stat((Vigild::Config::vigild_dir + "/" + std::string(service)).c_str(), &st) == 0;
}

bool service_is_installed(std::string_view service) {
    // The name becomes part of a path and a probe's name: only plain names.
    if (!Validate::Service::is_valid(service)) {
        Debug::log_warn("The service name “" + std::string(service) + "” is not valid.");
        return false;
    }
    std::string code(service);
    std::replace(code.begin(), code.end(), '-', '_');
    const auto& always = AlwaysInstalled::SERVICES;
    if (std::find(always.begin(), always.end(), code) != always.end()) return true;
    if (const auto it = probes().find(code); it != probes().end()) return it->second();
    return _service_has_vigild_file(service);
}

}  // namespace Installed
}  // namespace Velmor::Services

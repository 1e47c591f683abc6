#include "Velmor/Pkgr/Yum.hpp"

#include <sys/stat.h>

#include <cstdlib>

#include <fmt/format.h>

#include "Velmor/Finally.hpp"
#include "Velmor/Logger.hpp"

namespace Velmor::Pkgr {

namespace {

VersionMap without_missing(const std::map<std::string, std::optional<std::string>>& in) {
    VersionMap out;
    for (const auto& [k, v] : in)
        if (v) out[k] = *v;
    return out;
}

}  // namespace

Binaries::Rpm& Yum::binary_rpm() {
    if (!rpm_) rpm_ = std::make_unique<Binaries::Rpm>();
    return *rpm_;
}
Binaries::RepoQuery& Yum::binary_repoquery() {
    if (!repoquery_) repoquery_ = std::make_unique<Binaries::RepoQuery>();
    return *repoquery_;
}

int Yum::is_installed(std::string_view package) { return binary_rpm().has_rpm(package); }
VersionMap Yum::get_version_for_packages(const std::vector<std::string>& packages) {
    return without_missing(binary_rpm().get_version(packages));
}
VersionMap Yum::get_version_with_arch_suffix(const std::vector<std::string>& packages) {
    Binaries::Rpm& rpm = binary_rpm();
    const bool before = rpm.with_arch_suffix();
    rpm.with_arch_suffix(true);
    const Finally restore([&] { rpm.with_arch_suffix(before); });
    return get_version_for_packages(packages);
}
VersionMap Yum::query(const std::vector<std::string>& filter) { return binary_rpm().query(filter); }
VersionMap Yum::installed_packages(const std::vector<std::string>& filter) {
    return binary_rpm().installed_packages(filter);
}
RuleMap Yum::get_packages_dependencies(const std::vector<std::string>& packages) { return binary_rpm().qR(packages); }
std::optional<RuleMap> Yum::get_package_requires(std::string_view package) {
    const auto m = binary_rpm().what_requires(package);
    if (!m) return std::nullopt;
    RuleMap out;
    for (const auto& [k, v] : *m) out[k] = v;
    return out;
}
std::map<std::string, std::string> Yum::get_package_scripts(const std::vector<std::string>& packages) {
    return binary_rpm().get_rpm_scripts(packages).value_or(std::map<std::string, std::string>{});
}
std::vector<std::string> Yum::list_files_from_package_path(std::string_view path) {
    return binary_rpm().list_files_from_package_path(path).value_or(std::vector<std::string>{});
}
std::vector<std::string> Yum::list_files_from_installed_package(std::string_view package) {
    return binary_rpm().list_files_from_installed_package(package).value_or(std::vector<std::string>{});
}
VersionMap Yum::what_owns(const std::vector<std::string>& paths) { return binary_rpm().what_owns(paths); }
VersionMap Yum::what_owns_no_errors(const std::vector<std::string>& paths) {
    return binary_rpm().what_owns_no_errors(paths);
}
std::optional<std::string> Yum::what_provides(std::string_view what) { return binary_rpm().what_provides(what); }
int Yum::is_capability_available(std::optional<std::string_view> what) {
    if (!what) return 0;
    const auto p = what_provides(*what);
    return p && !p->empty() ? 1 : 0;
}
std::vector<Object> Yum::what_provides_with_details(std::string_view what) {
    return binary_rpm().what_provides_with_details(what);
}
bool Yum::package_file_is_signed_by_velmor(std::string_view path) {
    return binary_rpm().package_file_is_signed_by_velmor(path);
}
int Yum::verify_package(std::string_view package, std::optional<std::string> file) {
    return binary_rpm().verify_package(package, std::move(file));
}
std::vector<std::string> Yum::installed_velmor_obsoletes() { return binary_rpm().installed_obsoletes(); }
void Yum::install_or_upgrade_from_file(const std::vector<std::string>& files) {
    binary_rpm().install_or_upgrade_from_file(files);
}
std::string Yum::remove_packages_nodeps(const std::vector<std::string>& packages) {
    return binary_rpm().remove_packages_nodeps(packages);
}
int Yum::add_repo_keys(const std::vector<std::string>& keys) { return binary_rpm().add_repo_keys(keys); }
detail::UniqueFd Yum::lock_for_external_install(Logger* logger) {
    return binary_rpm().get_lock_for_cmd(logger, {"--upgrade"});
}

std::pair<int, std::string> Yum::verify_package_manager_can_install_packages(Logger* logger) {
    const auto log = [logger](std::string message) {
        if (!logger) return;
        if (message.ends_with("\n")) message.pop_back();
        logger->info("[package manager] " + message);
    };
    Binaries::Rpm& rpm = binary_rpm();
    auto r = rpm.cmd_with_logger(logger, {"-q", "--nodigest", "--nosignature", "rpm"});
    if (r.status != 0) {
        const std::string m = fmt::format("The RPM database cannot be read ({}); {}.",
                                          r.output.empty() ? "no output" : r.output, Binaries::status_text(r.status));
        log(m);
        return {0, m};
    }
    if (Binaries::Cmd::product_installing()) return {1, "The package manager is usable."};
    log("Checking the RPM database.");
    if (rpm.cmd({"-q", "-a", "--nodigest", "--nosignature"}).status == 0) {
        log("Verifying the RPM database.");
        r = rpm.cmd_with_logger(logger, {"--verifydb", "--nodigest", "--nosignature"});
        if (r.status != 0) log("The RPM database check reported: " + (r.output.empty() ? "no output" : r.output));
    }
    struct stat st{};
    if (::stat(LOCAL_PACKAGE.c_str(), &st) == 0 && st.st_size > 0) {
        log("Installing the local release package.");
        r = rpm.cmd_with_logger(logger, {"-U", "--replacepkgs", "--", LOCAL_PACKAGE});
        if (r.status != 0) {
            const std::string m =
                fmt::format("The package “{}” could not be installed; {}.", LOCAL_PACKAGE, Binaries::status_text(r.status));
            log(m);
            return {0, m};
        }
        if (::stat(REPO_MARKER.c_str(), &st) != 0) {
            const std::string m = "The product’s package repository is not configured.";
            log(m);
            return {0, m};
        }
        r = rpm.cmd_with_logger(logger, {"-q", "velmor-release"});
        if (r.status != 0) log("The release package is not registered.");
    }
    return {1, "The package manager is usable."};
}

}  // namespace Velmor::Pkgr

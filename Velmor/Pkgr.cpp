/*
 * Forwards package questions to a single back-end object that is created on first use. The free
 * functions fetch it through instance(), which asks factory() to choose by operating system, so
 * any of them can fail with the factory's error on an unsupported system. A few do more than
 * forward: the owner queries refuse an empty list, the usability check runs under a time limit and
 * turns exceptions into an answer, and the obsoletes list is filtered by name.
 */
#include "Velmor/Pkgr.hpp"

#include "Velmor/Binaries/Cmd.hpp"
#include "Velmor/Local.hpp"
#include "Velmor/OS.hpp"
#include "Velmor/Pkgr/Apt.hpp"
#include "Velmor/Pkgr/Yum.hpp"
#include "Velmor/Regex.hpp"
#include "Velmor/detail/Runtime.hpp"

namespace Velmor::Pkgr {

namespace {
// Owns the back-end; empty until the first call of instance().
std::unique_ptr<Base> g_pkgr;
}  // namespace

// The default only throws, so a back-end has to override it before name() can be used.
std::string Base::name() const { throw PlainError("A package back-end must have a name."); }

std::optional<std::string> Base::get_package_version(std::string_view package) {
    const VersionMap versions = get_version_for_packages({std::string(package)});
    // Finds the version only under the exact name asked for, so a back-end must key its answer by
    // that name and not by a form with a suffix.
    const auto it = versions.find(std::string(package));
    if (it == versions.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> Base::what_package_owns_this_file(std::string_view path) {
    const VersionMap owners = what_owns({std::string(path)});
    if (owners.empty()) return std::nullopt;
    // The package name is the map's key. With several owners, the one that sorts first is
    // returned.
    return owners.begin()->first;
}

std::unique_ptr<Base> factory() {
    // The comparison is exact, including case; any other module name ends in the exception below.
    const std::string module = OS::package_manager_module();
    if (module == "Yum") return std::make_unique<Yum>();
    if (module == "Apt") return std::make_unique<Apt>();
    throw PlainError("The package manager “" + module + "” is not supported.");
}

Base& instance() {
    // If factory() throws, the pointer stays empty and the next call tries again.
    if (!g_pkgr) g_pkgr = factory();
    return *g_pkgr;
}

// Destroys the previous back-end, so references taken earlier from instance() must not be used
// afterwards. A null pointer makes the next call build a regular one.
void _set_instance_for_tests(std::unique_ptr<Base> backend) { g_pkgr = std::move(backend); }

std::string name() { return instance().name(); }
std::optional<std::string> get_package_version(std::string_view package) { return instance().get_package_version(package); }
int is_installed(std::string_view package) { return instance().is_installed(package); }
VersionMap get_version_for_packages(const std::vector<std::string>& packages) {
    return instance().get_version_for_packages(packages);
}
VersionMap get_version_with_arch_suffix(const std::vector<std::string>& packages) {
    return instance().get_version_with_arch_suffix(packages);
}
VersionMap query(const std::vector<std::string>& filter) { return instance().query(filter); }
VersionMap installed_packages(const std::vector<std::string>& filter) { return instance().installed_packages(filter); }
RuleMap get_packages_dependencies(const std::vector<std::string>& packages) {
    return instance().get_packages_dependencies(packages);
}
std::optional<RuleMap> get_package_requires(std::string_view package) { return instance().get_package_requires(package); }
std::map<std::string, std::string> get_package_scripts(const std::vector<std::string>& packages) {
    return instance().get_package_scripts(packages);
}
std::vector<std::string> list_files_from_package_path(std::string_view path) {
    return instance().list_files_from_package_path(path);
}
std::vector<std::string> list_files_from_installed_package(std::string_view package) {
    return instance().list_files_from_installed_package(package);
}
int is_capability_available(std::optional<std::string_view> what) { return instance().is_capability_available(what); }
std::vector<Object> what_provides_with_details(std::string_view what) {
    return instance().what_provides_with_details(what);
}
void install_or_upgrade_from_file(const std::vector<std::string>& files) { instance().install_or_upgrade_from_file(files); }
std::string remove_packages_nodeps(const std::vector<std::string>& packages) {
    return instance().remove_packages_nodeps(packages);
}
int add_repo_keys(const std::vector<std::string>& keys) { return instance().add_repo_keys(keys); }
detail::UniqueFd lock_for_external_install(Logger* logger) { return instance().lock_for_external_install(logger); }

VersionMap what_owns(const std::vector<std::string>& paths) {
    // Checked before instance(), so an empty list is reported even where no back-end can be
    // created.
    if (paths.empty()) throw PlainError("The owner query needs at least one file.");
    return instance().what_owns(paths);
}

VersionMap what_owns_no_errors(const std::vector<std::string>& paths) {
    // An empty list throws here as well, despite the name of the function.
    if (paths.empty()) throw PlainError("The owner query needs at least one file.");
    return instance().what_owns_no_errors(paths);
}

std::optional<std::string> what_package_owns_this_file(std::string_view path) {
    // Takes the back-end's single-file method, whose base version wraps the path in a one-element
    // list, so the empty-list check is not needed.
    return instance().what_package_owns_this_file(path);
}
std::optional<std::string> what_provides(std::string_view what) { return instance().what_provides(what); }
bool package_file_is_signed_by_velmor(std::string_view path) { return instance().package_file_is_signed_by_velmor(path); }
int verify_package(std::string_view package, std::optional<std::string> file) {
    return instance().verify_package(package, std::move(file));
}

std::pair<int, std::string> verify_package_manager_can_install_packages(Logger* logger) {
    // Every tool run of the check shares one deadline: a hung package
    // manager ends the run, and the check answers no.
    Local limit(Binaries::Cmd::RUN_DEADLINE, std::optional<detail::Deadline>(detail::Deadline::after(TIMEOUT)));
    const std::string timed_out = "The package manager did not answer within the time limit.";
    try {
        // instance() is called inside the try block, so an unsupported package manager also
        // becomes a (0, reason) answer.
        auto answer = instance().verify_package_manager_can_install_packages(logger);
        // An answer that arrives after the deadline is dropped, even a positive one, since tool
        // runs behind it may have been cut short.
        if (Binaries::Cmd::RUN_DEADLINE->passed()) return {0, timed_out};
        return answer;
    } catch (const std::exception& e) {
        // Once the time is up, the exception is probably just a result of the ended run, so the
        // time-out text replaces its message.
        if (Binaries::Cmd::RUN_DEADLINE->passed()) return {0, timed_out};
        return {0, e.what()};
    }
}

std::vector<std::string> installed_velmor_obsoletes() {
    // At least one character must stand between the prefix and ".vl11": "exim-4.96-1.vl11" is
    // kept, while "exim-4.96-1.el9" and "dovecot.vl11" are dropped.
    static const Regex& ours = Regex::cached(R"(^(velmor-|dovecot|exim|p0f|proftpd|pure-ftpd|page-maker).+\.vl11)");
    std::vector<std::string> kept;
    // The loop owns the returned list, so names that match can be moved out of it instead of
    // copied.
    for (auto& name : instance().installed_velmor_obsoletes())
        if (ours.matches(name)) kept.push_back(std::move(name));
    return kept;
}

}  // namespace Velmor::Pkgr

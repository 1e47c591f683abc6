// Velmor::Pkgr: the one entry point for questions to the distribution's
// package manager (installed versions, owners of files, providers,
// requirements, signatures), answered by one back-end object per process
// chosen from the operating system: Velmor::Pkgr::Apt (dpkg/APT) or
// Velmor::Pkgr::Yum (RPM/YUM).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Velmor/Value.hpp"
#include "Velmor/detail/UniqueFd.hpp"

namespace Velmor {
class Logger;
}

namespace Velmor::Pkgr {

using VersionMap = std::map<std::string, std::string>;
/// Dependency → its version rule (none: no rule).
using RuleMap = std::map<std::string, std::optional<std::string>>;

/// The seconds verify_package_manager_can_install_packages may take (a
/// setting, so that tests can shorten it).
inline double TIMEOUT = 600;

class Base {
  public:
    virtual ~Base() = default;
    virtual std::string name() const;
    /// The installed version, or none.
    virtual std::optional<std::string> get_package_version(std::string_view package);
    /// The owning package of the file; throws when no package owns it.
    virtual std::optional<std::string> what_package_owns_this_file(std::string_view path);

    virtual int is_installed(std::string_view package) = 0;
    virtual VersionMap get_version_for_packages(const std::vector<std::string>& packages) = 0;
    virtual VersionMap get_version_with_arch_suffix(const std::vector<std::string>& packages) = 0;
    virtual VersionMap query(const std::vector<std::string>& filter) = 0;
    virtual VersionMap installed_packages(const std::vector<std::string>& filter) = 0;
    virtual RuleMap get_packages_dependencies(const std::vector<std::string>& packages) = 0;
    virtual std::optional<RuleMap> get_package_requires(std::string_view package) = 0;
    virtual std::map<std::string, std::string> get_package_scripts(const std::vector<std::string>& packages) = 0;
    virtual std::vector<std::string> list_files_from_package_path(std::string_view path) = 0;
    virtual std::vector<std::string> list_files_from_installed_package(std::string_view package) = 0;
    virtual VersionMap what_owns(const std::vector<std::string>& paths) = 0;
    virtual VersionMap what_owns_no_errors(const std::vector<std::string>& paths) = 0;
    virtual std::optional<std::string> what_provides(std::string_view what) = 0;
    virtual int is_capability_available(std::optional<std::string_view> what) = 0;
    virtual std::vector<Object> what_provides_with_details(std::string_view what) = 0;
    virtual bool package_file_is_signed_by_velmor(std::string_view path) = 0;
    virtual int verify_package(std::string_view package, std::optional<std::string> file = std::nullopt) = 0;
    virtual std::pair<int, std::string> verify_package_manager_can_install_packages(Logger* logger) = 0;
    virtual std::vector<std::string> installed_velmor_obsoletes() = 0;
    virtual void install_or_upgrade_from_file(const std::vector<std::string>& files) = 0;
    virtual std::string remove_packages_nodeps(const std::vector<std::string>& packages) = 0;
    virtual int add_repo_keys(const std::vector<std::string>& keys) = 0;
    virtual detail::UniqueFd lock_for_external_install(Logger* logger) = 0;
};

/// A new back-end object for this operating system.
std::unique_ptr<Base> factory();
/// The process-wide back-end object.
Base& instance();
/// Replaces the process-wide object (tests).
void _set_instance_for_tests(std::unique_ptr<Base> backend);

std::string name();
std::optional<std::string> get_package_version(std::string_view package);
int is_installed(std::string_view package);
VersionMap get_version_for_packages(const std::vector<std::string>& packages);
VersionMap get_version_with_arch_suffix(const std::vector<std::string>& packages);
VersionMap query(const std::vector<std::string>& filter);
VersionMap installed_packages(const std::vector<std::string>& filter);
RuleMap get_packages_dependencies(const std::vector<std::string>& packages);
std::optional<RuleMap> get_package_requires(std::string_view package);
std::map<std::string, std::string> get_package_scripts(const std::vector<std::string>& packages);
std::vector<std::string> list_files_from_package_path(std::string_view path);
std::vector<std::string> list_files_from_installed_package(std::string_view package);
int is_capability_available(std::optional<std::string_view> what);
std::vector<Object> what_provides_with_details(std::string_view what);
void install_or_upgrade_from_file(const std::vector<std::string>& files);
std::string remove_packages_nodeps(const std::vector<std::string>& packages);
int add_repo_keys(const std::vector<std::string>& keys);
/// The held package-tool lock; the caller keeps it while it installs.
detail::UniqueFd lock_for_external_install(Logger* logger);
/// Throws PlainError when no path is given, and when a file is owned by no package.
VersionMap what_owns(const std::vector<std::string>& paths);
VersionMap what_owns_no_errors(const std::vector<std::string>& paths);
std::optional<std::string> what_package_owns_this_file(std::string_view path);
std::optional<std::string> what_provides(std::string_view what);
bool package_file_is_signed_by_velmor(std::string_view path);
int verify_package(std::string_view package, std::optional<std::string> file = std::nullopt);
/// Never throws: (1, text) when usable, (0, why) otherwise, also after
/// the time-out.
std::pair<int, std::string> verify_package_manager_can_install_packages(Logger* logger = nullptr);
/// The installed obsolete packages that are the product's own builds.
std::vector<std::string> installed_velmor_obsoletes();

}  // namespace Velmor::Pkgr

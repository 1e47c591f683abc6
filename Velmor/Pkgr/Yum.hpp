// Velmor::Pkgr::Yum: the package back-end of RPM-family systems, a thin
// adapter over the RPM tool.
#pragma once

#include <memory>

#include "Velmor/Binaries/Rpm.hpp"
#include "Velmor/Pkgr.hpp"

namespace Velmor::Pkgr {

class Yum final : public Base {
  public:
    /// The product's local release package, installed by the install check.
    inline static std::string LOCAL_PACKAGE = "/usr/local/velmor/install/velmor-release.rpm";
    inline static std::string REPO_MARKER = "/etc/yum.repos.d/velmor.repo";

    std::string name() const override { return "yum"; }
    Binaries::Rpm& binary_rpm();
    Binaries::RepoQuery& binary_repoquery();

    int is_installed(std::string_view package) override;
    VersionMap get_version_for_packages(const std::vector<std::string>& packages) override;
    VersionMap get_version_with_arch_suffix(const std::vector<std::string>& packages) override;
    VersionMap query(const std::vector<std::string>& filter) override;
    VersionMap installed_packages(const std::vector<std::string>& filter) override;
    RuleMap get_packages_dependencies(const std::vector<std::string>& packages) override;
    std::optional<RuleMap> get_package_requires(std::string_view package) override;
    std::map<std::string, std::string> get_package_scripts(const std::vector<std::string>& packages) override;
    std::vector<std::string> list_files_from_package_path(std::string_view path) override;
    std::vector<std::string> list_files_from_installed_package(std::string_view package) override;
    VersionMap what_owns(const std::vector<std::string>& paths) override;
    VersionMap what_owns_no_errors(const std::vector<std::string>& paths) override;
    std::optional<std::string> what_provides(std::string_view what) override;
    int is_capability_available(std::optional<std::string_view> what) override;
    std::vector<Object> what_provides_with_details(std::string_view what) override;
    bool package_file_is_signed_by_velmor(std::string_view path) override;
    int verify_package(std::string_view package, std::optional<std::string> file = std::nullopt) override;
    std::pair<int, std::string> verify_package_manager_can_install_packages(Logger* logger) override;
    std::vector<std::string> installed_velmor_obsoletes() override;
    void install_or_upgrade_from_file(const std::vector<std::string>& files) override;
    std::string remove_packages_nodeps(const std::vector<std::string>& packages) override;
    int add_repo_keys(const std::vector<std::string>& keys) override;
    detail::UniqueFd lock_for_external_install(Logger* logger) override;

  private:
    std::unique_ptr<Binaries::Rpm> rpm_;
    std::unique_ptr<Binaries::RepoQuery> repoquery_;
};

}  // namespace Velmor::Pkgr

// Velmor::Pkgr::Apt: the package back-end of Debian-family systems, over
// dpkg, dpkg-query and apt-cache.
#pragma once

#include <memory>

#include "Velmor/Binaries/Debian.hpp"
#include "Velmor/Pkgr.hpp"

namespace Velmor::Pkgr {

class Apt final : public Base {
  public:
    /// dpkg's information directory (maintainer scripts).
    inline static std::string INFO_DIR = "/var/lib/dpkg/info";

    std::string name() const override { return "apt"; }
    Binaries::Debian::Dpkg& binary_dpkg();
    Binaries::Debian::DpkgQuery& binary_dpkg_query();
    Binaries::Debian::AptCache& binary_apt_cache();
    bool with_arch_suffix = false;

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
    std::unique_ptr<Binaries::Debian::Dpkg> dpkg_;
    std::unique_ptr<Binaries::Debian::DpkgQuery> dpkg_query_;
    std::unique_ptr<Binaries::Debian::AptCache> apt_cache_;
    std::map<std::string, std::string> provides_cache_;
    bool parsed_ = false;
};

}  // namespace Velmor::Pkgr

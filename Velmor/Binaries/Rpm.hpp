// Velmor::Binaries::Rpm and Velmor::Binaries::RepoQuery: the RPM tool
// (the installed-package database, package files, installation, removal,
// keys, verification, signatures) and the repository query tool.
//
// Operands from callers go after "--", so none is read as an option.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Velmor/Binaries/Cmd.hpp"
#include "Velmor/Value.hpp"

namespace Velmor::Binaries {

class Rpm : public Cmd {
  public:
    using Cmd::Cmd;
    /// The tool, the first of these that can run.
    inline static std::vector<std::string> BINS = {"/usr/bin/rpm", "/bin/rpm"};
    inline static std::vector<std::string> LOCK_FILES = {"/var/lib/rpm/.rpm.lock", "/var/run/yum.pid"};
    /// The directory of the keyring that signature checks use: the
    /// product's key alone, as an armored key file.
    inline static std::string KEYRING = std::string(Velmor::Config::Install::ETC_DIR) + "/rpm-signing-keys";
    /// The product's signing key fingerprint (its last 16 digits are the key ID).
    inline static std::string VELMOR_FINGERPRINT = "8F3A 21C4 9D07 5E6B 1A2F  C0D8 47E9 B316 5D2C 9A04";

    std::string bin_path() const override;
    std::optional<std::string> lock_to_hold() const override { return "rpm.lock"; }
    std::vector<std::string> locks_to_wait_for() const override { return LOCK_FILES; }
    /// Queries and verifications go without the lock; anything else takes it.
    bool needs_lock(const std::vector<std::string>& args) const override;
    std::string class_name() const override { return "Velmor::Binaries::Rpm"; }

    std::map<std::string, std::string> query(const std::vector<std::string>& filter);
    std::map<std::string, std::string> installed_packages(const std::vector<std::string>& filter);
    int has_rpm(std::string_view package);
    std::map<std::string, std::optional<std::string>> get_version(const std::vector<std::string>& packages);
    std::map<std::string, std::string> what_owns(const std::vector<std::string>& paths);
    std::map<std::string, std::string> what_owns_no_errors(const std::vector<std::string>& paths);
    std::map<std::string, std::optional<std::string>> qR(const std::vector<std::string>& packages);
    std::optional<std::map<std::string, std::string>> what_requires(std::string_view package);
    std::optional<std::string> what_provides(std::string_view what);
    std::vector<Object> what_provides_with_details(std::string_view what);
    std::optional<std::vector<std::string>> list_files_from_package_path(std::string_view path);
    std::optional<std::vector<std::string>> list_files_from_installed_package(std::string_view package);
    /// 1 when imported; 0 when the tool failed or a key is an address
    /// (only local key files are imported).
    int add_repo_keys(const std::vector<std::string>& keys);
    void install_or_upgrade_from_file(const std::vector<std::string>& files);
    std::string remove_packages_nodeps(const std::vector<std::string>& packages);
    /// 1 when intact (or not installed), 0 when not or when the check itself
    /// failed (killed, timed out, an exit without verification lines).
    int verify_package(std::string_view package, std::optional<std::string> file = std::nullopt);
    /// True only when the tool's own signature check of the file succeeds
    /// and names the product's key.
    bool package_file_is_signed_by_velmor(std::string_view path);
    std::optional<std::map<std::string, std::string>> get_rpm_scripts(const std::vector<std::string>& packages);
    std::vector<std::string> installed_obsoletes();

    std::string _get_format_string() const;
    static std::map<std::string, std::string> _format_query_response(const ToolResult& r);

  private:
    std::map<std::string, std::string> _what_owns(bool raise, const std::vector<std::string>& paths);
    void strict(std::string_view method) const;
};

class RepoQuery final : public Cmd {
  public:
    using Cmd::Cmd;
    std::string bin_path() const override;
    std::optional<std::string> lock_to_hold() const override { return "repoquery.lock"; }
    std::string lang() const override { return "C"; }
    std::string class_name() const override { return "Velmor::Binaries::RepoQuery"; }

    std::vector<Object> get_all_packages(std::string_view repo_url, std::vector<std::string> attributes = {});
    std::vector<Object> whatprovides(std::string_view item);
    static std::string _make_separator(std::string_view type);
};

}  // namespace Velmor::Binaries

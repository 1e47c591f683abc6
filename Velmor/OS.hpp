// Velmor::OS: facts about the operating system the command runs on.
//
// One fixed vocabulary of named facts (FACTS) answers every question that
// depends on the distribution: whether systemd drives the services, what a
// service's unit is called, which package manager exists, where the mail
// log is ...  The distribution is detected once per process
// (Velmor::OS::SysScriptvmBootstrap, with a disk cache that root keeps);
// the answers come from one object of the per-distribution class
// "Velmor::OS::<Distro><major>" (Velmor::OS::Debian12), loaded by name,
// else of the generic class Velmor::OS::Linux.  Those classes belong to the
// panel's installation; Distribution below is what the command needs of
// them.
//
// Whether systemd runs is never a property of the distribution's name: the
// classes answer is_systemd from the running system (init_is_systemd), so
// a Debian host whose PID 1 is another init answers false.
#pragma once

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Velmor/Logger.hpp"
#include "Velmor/Value.hpp"

namespace Velmor::OS {

/// Every fact a caller may ask, sorted by byte.  A name outside this list is
/// refused even when the distribution's class has a method of that name.
inline constexpr std::array<std::string_view, 139> FACTS = {
    "arch", "base_distro", "bin_grub_mkconfig", "bin_needs_restarting", "binary_sync_source", "can_be_elevated",
    "can_become_cloudlinux", "can_clean_plugins_repo", "can_elevate_to", "check_kernel_version_method",
    "check_ntpd_pid_method", "check_reboot_method", "cron_bin_path", "db_package_manager_key_params",
    "default_gid_min", "default_sys_gid_min", "default_sys_uid_min", "default_uid_min", "display_name",
    "display_name_lite", "dns_named_basedir", "dns_named_conf", "dns_named_log", "dns_supported", "eol_advice",
    "experimental_url", "firewall", "firewall_module", "has_cloudlinux_enhanced_quotas",
    "has_quota_support_for_xfs", "has_tcp_wrappers", "has_wheel_group", "install_gcc_from_slc6_devtoolset",
    "iptables_ipv4_savefile", "iptables_ipv6_savefile", "is_apt_based", "is_cloudlinux", "is_experimental",
    "is_rpm_based", "is_supported", "is_systemd", "is_yum_based", "jetbackup_repo_pkg", "kernel_package_pattern",
    "kernel_supports_fs_protected_regular", "maillog_path", "mariadb_minimum_supported_version",
    "mariadb_repo_template", "mariadb_versions_use_repo_template", "mysql_community_packages",
    "mysql_default_version", "mysql_dependencies", "mysql_incompatible", "mysql_repo_template",
    "mysql_versions_use_repo_template", "nat_server_buffer_connections", "needs_els", "networking", "nobody",
    "nogroup", "openssl_escapes_subjects", "openssl_minimum_supported_version", "outdated_processes_check",
    "outdated_services_check", "package_ImageMagick_Devel", "package_MySQL_Shell", "package_crond",
    "package_descriptions", "package_manager", "package_manager_module", "package_release_distro_tag",
    "package_repositories", "packages_arch", "packages_required", "packages_supplemental",
    "packages_supplemental_epel", "pam_file_controlling_crypt_algo", "plugins_repo_url",
    "postgresql_initdb_commands", "postgresql_minimum_supported_version", "postgresql_packages",
    "postgresql_service_aliases", "prelink_config_path", "pretty_distro", "program_to_apply_kernel_args",
    "quota_packages_conditional", "release_codename", "repo_dir", "repo_suffix", "repos_requires_dump_flag",
    "retry_rpm_cmd_no_tty_hack", "rpm_versions_system", "rsyslog_triggered_by_socket", "security_service",
    "service_manager", "setup_tz_method", "ssh_supported_algorithms", "stock_kernel_version_regex", "sudoers",
    "support_needs_minor_at_least_at", "supports_3rdparty_wpt", "supports_hostaccess", "supports_imunify_360",
    "supports_imunify_av", "supports_imunify_av_plus", "supports_inetd", "supports_kernelcare",
    "supports_kernelcare_free", "supports_letsencrypt_v2", "supports_or_can_become_cloudlinux",
    "supports_phpels", "supports_plugins_repo", "supports_postgresql", "supports_syslogd",
    "supports_velmor_analytics", "supports_velmor_cloud_edition", "supports_vladdons", "sysconfig_network",
    "syslog_service_name", "system_exclude_rules", "system_package_providing_scriptvm",
    "systemd_service_name_map", "tuxcare_els_php_install_url", "unsupported_db_versions", "user_crontab_dir",
    "vlanalytics_vlos", "who_wins_if_soft_gt_hard", "ws4_conflicting_apache_distro_packages",
    "ws4_from_custom_repo_path", "ws4_from_custom_repo_url", "ws4_from_pkg_reponame", "ws4_from_pkg_url",
    "ws4_install_from_profile_enforce_packages", "ws4_install_repo_from_package", "ws4_modern_openssl",
    "ws4_testing_yum_repo", "ws4tooling", "ws4tooling_all", "ws4tooling_namesolo",
};

/// True when the name is in FACTS.
bool is_fact(std::string_view name);

/// The detected distribution: five texts (major "22", minor "04" stay text).
struct Record {
    std::string os;
    std::string distro;
    std::string major;
    std::string minor;
    std::string build;
    friend bool operator==(const Record&, const Record&) = default;
};

/// The object of a per-distribution class.
class Distribution {
  public:
    explicit Distribution(Record record) : record_(std::move(record)) {}
    virtual ~Distribution() = default;
    Distribution(const Distribution&) = delete;
    Distribution& operator=(const Distribution&) = delete;

    virtual std::string class_name() const = 0;
    /// Whether the class has a method of that name (in FACTS or not).
    virtual bool can(std::string_view name) const = 0;
    /// The method's answer; called only when can(name).
    virtual Value call(std::string_view name, const Array& args) const = 0;

    const Record& record() const { return record_; }

  private:
    Record record_;
};

/// What a per-distribution module provides under (its class name, "new").
using DistributionFactory = std::function<std::unique_ptr<Distribution>(Record)>;

/// The class-name prefix of the per-distribution classes.
inline constexpr std::string_view CLASS_PREFIX = "Velmor::OS::";
/// The generic class, used when the distribution has no class of its own.
inline constexpr std::string_view GENERIC_CLASS = "Velmor::OS::Linux";
/// The operating-system name when the record gives none.
inline constexpr std::string_view DEFAULT_OS_NAME = "linux";
/// The module that allows clear_cache (the installation's policy tests).
inline constexpr std::string_view POLICY_MODULE = "Test::Velmor::Policy";
/// The distribution family refused by assert_unreachable_on_ubuntu.
inline constexpr std::string_view UBUNTU_FAMILY = "ubuntu";

// ---- whether systemd runs ---------------------------------------------------

/// The directory systemd creates when it runs as init.
inline std::string SYSTEMD_RUNTIME_DIR = "/run/systemd/system";
/// The proc directory of the init process.
inline std::string INIT_PROCESS_DIR = "/proc/1";

/// What the running system says, for the distribution classes: true when
/// systemd's run-time directory exists and the init process is systemd (its
/// executable, else its command name, is "systemd").  Never throws.
bool init_is_systemd();

// ---- the facts --------------------------------------------------------------

/// The instance's answer to a fact.  Throws PlainError, with the caller's
/// location, for a name outside FACTS, and naming the class and the fact
/// when the class cannot answer it; detection failures propagate.
Value fact(std::string_view name, const Array& args = {}, CallSite site = CallSite::current());

/// The facts the command itself asks, typed.
bool is_systemd();
/// Service name -> unit name where the two differ (values never carry the
/// unit suffix twice: Velmor::Rekindle::Systemd::unit_name adds it once).
std::map<std::string, std::string, std::less<>> systemd_service_name_map();
std::string cron_bin_path();
std::string maillog_path();
std::string package_manager();
std::string package_manager_module();
bool retry_rpm_cmd_no_tty_hack();
std::string setup_tz_method();
std::string base_distro();

/// The instance's record fields.
std::string distro();
std::string major();
std::string minor();
std::string build();

/// FACTS as a list.
std::vector<std::string> supported_methods();

/// 1 when the fact (a list) holds the value (text equality; a null value
/// matches a null element), else 0.  Throws, with the caller's location,
/// when the fact's answer is not a list.
int list_contains_value(std::string_view name, const Value& value, CallSite site = CallSite::current());

/// For "Name12": the pretty name and major of a supported distribution
/// ("Debian 12"); none for another form, a zero or unsupported pair.
std::optional<std::string> lookup_pretty_distro(std::string_view target);

/// Throws the message (or a default) on the Ubuntu family.
void assert_unreachable_on_ubuntu(std::optional<std::string> message = std::nullopt);

/// Removes the detection cache; 0 (nothing removed) while the cache was
/// set by hand (CACHE_FILE_CUSTOM), else 1.
int flush_disk_caches();
/// Drops the instance; throws unless POLICY_MODULE is loaded.
void clear_cache();
/// Drops the instance unconditionally: the next question detects again.
void clear_cache_after_cloudlinux_update();

/// The one instance, made on first use: from the record when one with a
/// non-empty build is given, else from detection.
const Distribution& instance(const std::optional<Record>& record = std::nullopt);

}  // namespace Velmor::OS

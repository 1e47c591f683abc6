#include "Velmor/OS/Linux.hpp"

#include <sys/utsname.h>

#include "Velmor/LoadModule.hpp"
#include "Velmor/Timezones.hpp"

namespace Velmor::OS {

namespace {

Value list(std::initializer_list<const char*> items) {
    Array out;
    for (const char* item : items) out.emplace_back(item);
    return Value(std::move(out));
}

std::string machine() {
    struct utsname u {};
    if (::uname(&u) != 0) return "x86_64";
    return u.machine;
}

}  // namespace

const Object& Linux::generic_facts() {
    static const Object facts = [] {
        Object f;
        // distribution and support
        f["arch"] = machine();
        f["base_distro"] = "linux";
        f["display_name"] = "Linux";
        f["display_name_lite"] = "linux";
        f["pretty_distro"] = "Linux";
        f["release_codename"] = "";
        f["is_supported"] = 0;
        f["is_experimental"] = 0;
        f["experimental_url"] = "";
        f["eol_advice"] = "";
        f["support_needs_minor_at_least_at"] = Value();
        f["is_cloudlinux"] = 0;
        f["can_become_cloudlinux"] = 0;
        f["supports_or_can_become_cloudlinux"] = 0;
        f["has_cloudlinux_enhanced_quotas"] = 0;
        f["can_be_elevated"] = 0;
        f["can_elevate_to"] = Array{};
        f["needs_els"] = 0;
        f["vlanalytics_vlos"] = "linux";
        f["binary_sync_source"] = "linux-generic-64";
        // init system, services and logs (is_systemd and setup_tz_method
        // are answered from the running system)
        f["service_manager"] = "systemd";
        f["systemd_service_name_map"] = Object{};
        f["syslog_service_name"] = "rsyslog";
        f["rsyslog_triggered_by_socket"] = 0;
        f["supports_syslogd"] = 0;
        f["supports_inetd"] = 0;
        f["security_service"] = "";
        f["maillog_path"] = "/var/log/maillog";
        f["cron_bin_path"] = "/usr/sbin/crond";
        f["user_crontab_dir"] = "/var/spool/cron";
        f["package_crond"] = "cronie";
        f["networking"] = "";
        f["sysconfig_network"] = "";
        f["check_ntpd_pid_method"] = "systemctl";
        f["check_reboot_method"] = "";
        f["outdated_processes_check"] = "";
        f["outdated_services_check"] = "";
        f["bin_needs_restarting"] = "";
        // packages and repositories
        f["package_manager"] = "";
        f["package_manager_module"] = "";
        f["is_rpm_based"] = 0;
        f["is_yum_based"] = 0;
        f["is_apt_based"] = 0;
        f["retry_rpm_cmd_no_tty_hack"] = 0;
        f["rpm_versions_system"] = "";
        f["packages_arch"] = machine();
        f["packages_required"] = Array{};
        f["packages_supplemental"] = Array{};
        f["packages_supplemental_epel"] = Array{};
        f["package_descriptions"] = Object{};
        f["package_repositories"] = Array{};
        f["package_release_distro_tag"] = "";
        f["package_ImageMagick_Devel"] = "";
        f["package_MySQL_Shell"] = "";
        f["system_package_providing_scriptvm"] = "";
        f["system_exclude_rules"] = Object{};
        f["repo_dir"] = "";
        f["repo_suffix"] = "";
        f["repos_requires_dump_flag"] = 0;
        f["db_package_manager_key_params"] = Object{};
        f["quota_packages_conditional"] = Object{};
        f["install_gcc_from_slc6_devtoolset"] = 0;
        f["jetbackup_repo_pkg"] = "";
        f["plugins_repo_url"] = "";
        f["supports_plugins_repo"] = 0;
        f["can_clean_plugins_repo"] = 0;
        f["tuxcare_els_php_install_url"] = "";
        // web-server packaging
        f["ws4_conflicting_apache_distro_packages"] = Array{};
        f["ws4_from_custom_repo_path"] = "";
        f["ws4_from_custom_repo_url"] = "";
        f["ws4_from_pkg_reponame"] = "";
        f["ws4_from_pkg_url"] = "";
        f["ws4_install_from_profile_enforce_packages"] = Array{};
        f["ws4_install_repo_from_package"] = 0;
        f["ws4_modern_openssl"] = 1;
        f["ws4_testing_yum_repo"] = "";
        f["ws4tooling"] = "";
        f["ws4tooling_all"] = Array{};
        f["ws4tooling_namesolo"] = "";
        // databases
        f["mysql_community_packages"] = Array{};
        f["mysql_default_version"] = "8.0";
        f["mysql_dependencies"] = Array{};
        f["mysql_incompatible"] = Array{};
        f["mysql_repo_template"] = "";
        f["mysql_versions_use_repo_template"] = Array{};
        f["mariadb_minimum_supported_version"] = "10.5";
        f["mariadb_repo_template"] = "";
        f["mariadb_versions_use_repo_template"] = Array{};
        f["unsupported_db_versions"] = Array{};
        f["postgresql_initdb_commands"] = Array{};
        f["postgresql_minimum_supported_version"] = "12";
        f["postgresql_packages"] = Array{};
        f["postgresql_service_aliases"] = list({"postgresql"});
        f["supports_postgresql"] = 1;
        // DNS
        f["dns_supported"] = list({"bind", "powerdns"});
        f["dns_named_basedir"] = "/var/named";
        f["dns_named_conf"] = "/etc/named.conf";
        f["dns_named_log"] = "/var/log/named";
        // users, groups and security
        f["default_uid_min"] = 1000;
        f["default_gid_min"] = 1000;
        f["default_sys_uid_min"] = 201;
        f["default_sys_gid_min"] = 201;
        f["nobody"] = "nobody";
        f["nogroup"] = "nobody";
        f["has_wheel_group"] = 1;
        f["sudoers"] = "wheel";
        f["pam_file_controlling_crypt_algo"] = "system-auth";
        f["ssh_supported_algorithms"] = list({"ed25519", "ecdsa", "rsa"});
        f["has_tcp_wrappers"] = 0;
        f["openssl_escapes_subjects"] = 1;
        f["openssl_minimum_supported_version"] = "1.1.1";
        f["who_wins_if_soft_gt_hard"] = "hard";
        // firewall and network
        f["firewall"] = "firewalld";
        f["firewall_module"] = "Firewalld";
        f["iptables_ipv4_savefile"] = "/etc/sysconfig/iptables";
        f["iptables_ipv6_savefile"] = "/etc/sysconfig/ip6tables";
        f["nat_server_buffer_connections"] = 0;
        // kernel and boot
        f["kernel_package_pattern"] = "kernel";
        f["stock_kernel_version_regex"] = "";
        f["check_kernel_version_method"] = "";
        f["kernel_supports_fs_protected_regular"] = 1;
        f["program_to_apply_kernel_args"] = "grubby";
        f["bin_grub_mkconfig"] = "/usr/sbin/grub2-mkconfig";
        f["prelink_config_path"] = "";
        f["has_quota_support_for_xfs"] = 1;
        // optional features and add-ons
        for (const char* name : {"supports_vladdons", "supports_velmor_analytics", "supports_velmor_cloud_edition",
                                 "supports_hostaccess", "supports_3rdparty_wpt", "supports_imunify_360",
                                 "supports_imunify_av", "supports_imunify_av_plus", "supports_kernelcare",
                                 "supports_kernelcare_free", "supports_letsencrypt_v2", "supports_phpels"}) {
            f[name] = 0;
        }
        return f;
    }();
    return facts;
}

Linux::Linux(Record record, std::string name, Object changes)
    : Distribution(std::move(record)), name_(std::move(name)), changes_(std::move(changes)) {}

bool Linux::can(std::string_view fact) const {
    return fact == "is_systemd" || fact == "setup_tz_method" || changes_.find(fact) != changes_.end() ||
           generic_facts().find(fact) != generic_facts().end();
}

Value Linux::call(std::string_view fact, const Array&) const {
    if (fact == "is_systemd") return Value(init_is_systemd() ? 1 : 0);
    if (fact == "setup_tz_method") {
        return Value(std::string(init_is_systemd() ? Timezones::METHOD_TIMEDATECTL : Timezones::METHOD_SYSCONFIG));
    }
    if (auto it = changes_.find(fact); it != changes_.end()) return it->second;
    auto it = generic_facts().find(fact);
    return it == generic_facts().end() ? Value() : it->second;
}

void register_distribution(std::string_view name, FactChanges changes) {
    LoadModule::provide<DistributionFactory>(name, "new", [name = std::string(name), changes](Record record) {
        return std::make_unique<Linux>(std::move(record), name, changes ? changes() : Object{});
    });
}

}  // namespace Velmor::OS

VELMOR_REGISTER_MODULE("Velmor::OS::Linux") { Velmor::OS::register_distribution(Velmor::OS::GENERIC_CLASS, nullptr); }

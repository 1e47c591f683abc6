// The Debian family's operating-system classes: Velmor::OS::Debian11,
// Debian12, Ubuntu22 and Ubuntu24.  Their service names map the panel's
// names to the units and init scripts the Debian packages install
// (exim4, apache2, mariadb, cron ...); a service not listed keeps its name.
#include "Velmor/LoadModule.hpp"
#include "Velmor/OS/Linux.hpp"

namespace Velmor::OS {

namespace {

Object debian_service_names() {
    return Object{
        {"clamd", "clamav-daemon"}, {"crond", "cron"},      {"exim", "exim4"},   {"httpd", "apache2"},
        {"imap", "dovecot"},        {"lmtp", "dovecot"},    {"mysql", "mariadb"}, {"pop", "dovecot"},
        {"rsyslogd", "rsyslog"},    {"sshd", "ssh"},        {"syslogd", "rsyslog"},
        {"dns", "named"},           {"ftpd", "proftpd"},
    };
}

// The PHP version each release packages: its FastCGI manager's unit and
// init script are php<version>-fpm.
const char* php_fpm_name(std::string_view family, std::string_view version) {
    if (family == "ubuntu") return version == "22" ? "php8.1-fpm" : "php8.3-fpm";
    return version == "11" ? "php7.4-fpm" : "php8.2-fpm";
}

Object debian_family(const char* family, const char* pretty, const char* version, const char* codename) {
    Object f;
    f["base_distro"] = family;
    f["pretty_distro"] = pretty;
    f["display_name"] = std::string(pretty) + " " + version;
    f["display_name_lite"] = std::string(family) + version;
    f["release_codename"] = codename;
    f["is_supported"] = 1;
    f["vlanalytics_vlos"] = std::string(family) + version;
    f["binary_sync_source"] = std::string("linux-") + family + version + "-64";
    f["systemd_service_name_map"] = debian_service_names();
    f["systemd_service_name_map"]["apache_php_fpm"] = php_fpm_name(family, version);
    f["rsyslog_triggered_by_socket"] = 1;
    f["maillog_path"] = "/var/log/mail.log";
    f["cron_bin_path"] = "/usr/sbin/cron";
    f["user_crontab_dir"] = "/var/spool/cron/crontabs";
    f["package_crond"] = "cron";
    f["networking"] = "networking";
    f["check_reboot_method"] = "reboot-required";
    f["outdated_services_check"] = "needrestart";
    f["package_manager"] = "apt";
    f["package_manager_module"] = "Apt";
    f["is_apt_based"] = 1;
    f["packages_arch"] = "amd64";
    f["package_release_distro_tag"] = std::string("~") + family + version;
    f["repo_dir"] = "/etc/apt/sources.list.d";
    f["repo_suffix"] = "list";
    f["dns_named_basedir"] = "/var/cache/bind";
    f["dns_named_conf"] = "/etc/bind/named.conf";
    // named logs through the system log.
    f["dns_named_log"] = "/var/log/syslog";
    f["default_sys_uid_min"] = 100;
    f["default_sys_gid_min"] = 100;
    f["nogroup"] = "nogroup";
    f["has_wheel_group"] = 0;
    f["sudoers"] = "sudo";
    f["pam_file_controlling_crypt_algo"] = "common-password";
    f["firewall"] = "nftables";
    f["firewall_module"] = "NFTables";
    f["iptables_ipv4_savefile"] = "/etc/iptables/rules.v4";
    f["iptables_ipv6_savefile"] = "/etc/iptables/rules.v6";
    f["kernel_package_pattern"] = "linux-image";
    f["program_to_apply_kernel_args"] = "update-grub";
    f["bin_grub_mkconfig"] = "/usr/sbin/grub-mkconfig";
    f["supports_letsencrypt_v2"] = 1;
    return f;
}

}  // namespace

}  // namespace Velmor::OS

VELMOR_REGISTER_MODULE("Velmor::OS::Debian11") {
    Velmor::OS::register_distribution(
        "Velmor::OS::Debian11", [] { return Velmor::OS::debian_family("debian", "Debian", "11", "bullseye"); });
}
VELMOR_REGISTER_MODULE("Velmor::OS::Debian12") {
    Velmor::OS::register_distribution(
        "Velmor::OS::Debian12", [] { return Velmor::OS::debian_family("debian", "Debian", "12", "bookworm"); });
}
VELMOR_REGISTER_MODULE("Velmor::OS::Ubuntu22") {
    Velmor::OS::register_distribution(
        "Velmor::OS::Ubuntu22", [] { return Velmor::OS::debian_family("ubuntu", "Ubuntu", "22", "jammy"); });
}
VELMOR_REGISTER_MODULE("Velmor::OS::Ubuntu24") {
    Velmor::OS::register_distribution(
        "Velmor::OS::Ubuntu24", [] { return Velmor::OS::debian_family("ubuntu", "Ubuntu", "24", "noble"); });
}

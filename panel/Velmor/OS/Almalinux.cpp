// The RPM family's operating-system class Velmor::OS::Almalinux9: the
// service names are the units' own, the package tools rpm and dnf.
#include "Velmor/LoadModule.hpp"
#include "Velmor/OS/Linux.hpp"

namespace {

Velmor::Object almalinux9() {
    Velmor::Object f;
    f["base_distro"] = "rhel";
    f["pretty_distro"] = "AlmaLinux";
    f["display_name"] = "AlmaLinux 9";
    f["display_name_lite"] = "almalinux9";
    f["is_supported"] = 1;
    f["vlanalytics_vlos"] = "almalinux9";
    f["binary_sync_source"] = "linux-a9-64";
    f["package_manager"] = "dnf";
    f["package_manager_module"] = "Yum";
    f["is_rpm_based"] = 1;
    f["is_yum_based"] = 1;
    f["rpm_versions_system"] = "el9";
    f["package_release_distro_tag"] = "el9";
    f["repo_dir"] = "/etc/yum.repos.d";
    f["repo_suffix"] = "repo";
    f["check_reboot_method"] = "needs-restarting";
    f["bin_needs_restarting"] = "/usr/bin/needs-restarting";
    f["supports_letsencrypt_v2"] = 1;
    return f;
}

}  // namespace

VELMOR_REGISTER_MODULE("Velmor::OS::Almalinux9") { Velmor::OS::register_distribution("Velmor::OS::Almalinux9", almalinux9); }

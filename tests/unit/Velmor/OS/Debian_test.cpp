// The Debian family's path facts against the real packages: each fact's
// path is a file of its package (the package's file list says so) or is
// named by its package's configuration, and exists once the package is
// installed.  Packages this machine lacks are skipped, one by one.
#include <sys/stat.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "Velmor/OS.hpp"

namespace {

namespace OS = Velmor::OS;

struct PathFact {
    const char* fact;
    const char* path;
    const char* package;
    /// The package's configuration file that names the path; nullptr: the
    /// path is a file of the package.
    const char* named_by;
};

// The package's file list, as dpkg keeps it (plain or architecture-qualified).
std::string package_list(const std::string& package) {
    for (const char* suffix : {".list", ":amd64.list", ":arm64.list", ":all.list"}) {
        std::ifstream in("/var/lib/dpkg/info/" + package + suffix);
        if (in) return std::string(std::istreambuf_iterator<char>(in), {});
    }
    return {};
}

bool file_contains(const std::string& path, const std::string& text) {
    std::ifstream in(path);
    const std::string all((std::istreambuf_iterator<char>(in)), {});
    return all.find(text) != std::string::npos;
}

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

TEST(DebianFacts, EveryPathFactIsItsPackagesOwn) {
    static const PathFact facts[] = {
        {"cron_bin_path", "/usr/sbin/cron", "cron", nullptr},
        {"maillog_path", "/var/log/mail.log", "rsyslog", "/etc/rsyslog.conf"},
        // named logs through the system log on Debian: its lines land in
        // rsyslog's catch-all file.
        {"dns_named_log", "/var/log/syslog", "rsyslog", "/etc/rsyslog.conf"},
        {"dns_named_conf", "/etc/bind/named.conf", "bind9", nullptr},
        {"dns_named_basedir", "/var/cache/bind", "bind9", nullptr},
        {"bin_grub_mkconfig", "/usr/sbin/grub-mkconfig", "grub-common", nullptr},
    };
    for (const char* distro : {"debian 11", "debian 12", "ubuntu 22", "ubuntu 24"}) {
        const std::string d(distro);
        OS::clear_cache_after_cloudlinux_update();
        OS::instance(OS::Record{"linux", d.substr(0, d.find(' ')), d.substr(d.find(' ') + 1), "0", "0"});
        for (const auto& f : facts) EXPECT_EQ(OS::fact(f.fact).to_string(), f.path) << distro << " " << f.fact;
    }
    OS::clear_cache_after_cloudlinux_update();

    int checked = 0;
    for (const auto& f : facts) {
        const std::string list = package_list(f.package);
        if (list.empty()) continue;  // not installed here
        ++checked;
        if (f.named_by) {
            EXPECT_TRUE(file_contains(f.named_by, f.path)) << f.fact << ": " << f.path << " in " << f.named_by;
            EXPECT_NE(list.find(std::string(f.named_by) + "\n"), std::string::npos) << f.named_by << " of " << f.package;
        } else {
            EXPECT_NE(list.find(std::string(f.path) + "\n"), std::string::npos) << f.fact << ": " << f.path
                                                                                 << " of " << f.package;
            EXPECT_TRUE(exists(f.path)) << f.fact << ": " << f.path;
        }
    }
    if (checked == 0) GTEST_SKIP() << "none of the facts' packages is installed";
}

// The service names Debian 12 maps the panel's names to: each is a unit (or
// an init script) of the package that installs the daemon.
TEST(DebianFacts, MappedServiceNamesAreThePackagesUnits) {
    struct Mapped {
        const char* service;
        const char* name;
        const char* package;
        const char* file;
    };
    static const Mapped mapped[] = {
        {"dns", "named", "bind9", "/lib/systemd/system/named.service"},
        {"ftpd", "proftpd", "proftpd-core", "/lib/systemd/system/proftpd.service"},
        {"apache_php_fpm", "php8.2-fpm", "php8.2-fpm", "/lib/systemd/system/php8.2-fpm.service"},
        {"clamd", "clamav-daemon", "clamav-daemon", "/lib/systemd/system/clamav-daemon.service"},
    };
    OS::clear_cache_after_cloudlinux_update();
    OS::instance(OS::Record{"linux", "debian", "12", "0", "0"});
    const auto map = OS::systemd_service_name_map();
    OS::clear_cache_after_cloudlinux_update();
    for (const auto& m : mapped) {
        auto it = map.find(m.service);
        ASSERT_NE(it, map.end()) << m.service;
        EXPECT_EQ(it->second, m.name) << m.service;
        const std::string list = package_list(m.package);
        if (list.empty()) continue;  // not installed here
        EXPECT_NE(list.find(std::string(m.file) + "\n"), std::string::npos) << m.file << " of " << m.package;
    }
    // Each release its own PHP version.
    for (const auto& [release, name] : {std::pair{"11", "php7.4-fpm"}, {"12", "php8.2-fpm"}}) {
        OS::instance(OS::Record{"linux", "debian", release, "0", "0"});
        EXPECT_EQ(OS::systemd_service_name_map().at("apache_php_fpm"), name) << release;
        OS::clear_cache_after_cloudlinux_update();
    }
}

}  // namespace

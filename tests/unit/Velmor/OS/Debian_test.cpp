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

}  // namespace

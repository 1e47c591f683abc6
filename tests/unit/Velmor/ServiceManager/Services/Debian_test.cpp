// The classes of the panel's other Debian daemons, loaded as the command
// loads them: each names the program, the account and the PID file that
// the daemon's Debian package gives it, and the PID file is the one the
// package's own configuration, unit or init script names.  Facts of a
// package this machine lacks are skipped, one by one.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "Velmor/LoadModule.hpp"
#include "Velmor/Local.hpp"
#include "Velmor/OS.hpp"
#include "Velmor/Rekindle/Lock.hpp"
#include "Velmor/ServiceManager.hpp"
#include "tests/unit/support/ScratchDir.hpp"

namespace Velmor::ServiceManager {
namespace {

std::string module_dir() {
    const char* dir = std::getenv("VELMOR_TEST_BINARY_DIR");
    return std::string(dir ? dir : ".") + "/modules";
}

bool file_names(const std::string& file, const std::string& path) {
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    // /var/run is /run on Debian.
    return text.find(path) != std::string::npos || text.find("/var" + path) != std::string::npos;
}

TEST(DebianClasses, ProgramOwnerAndPidFileAreThePackagesOwn) {
    struct Fact {
        const char* service;
        const char* word;
        const char* binary;
        const char* owner;
        const char* pidfile;
        const char* named_by;  // the package's file that names the PID file
    };
    static const Fact facts[] = {
        {"dns", "Dns", "/usr/sbin/named", "bind", "/run/named/named.pid", "/etc/init.d/named"},
        {"postgresql", "Postgresql", "/usr/lib/postgresql/15/bin/postgres", "postgres", "/run/postgresql/15-main.pid",
         "/etc/postgresql/15/main/postgresql.conf"},
        {"spamd", "Spamd", "/usr/sbin/spamd", "root", "/run/spamd.pid", "/lib/systemd/system/spamd.service"},
        {"ftpd", "Ftpd", "/usr/sbin/proftpd", "proftpd", "/run/proftpd.pid", "/lib/systemd/system/proftpd.service"},
        {"nscd", "Nscd", "/usr/sbin/nscd", "root", "/run/nscd/nscd.pid", "/lib/systemd/system/nscd.service"},
        {"clamd", "Clamd", "/usr/sbin/clamd", "clamav", "/run/clamav/clamd.pid", "/etc/init.d/clamav-daemon"},
        {"pdns", "Pdns", "/usr/sbin/pdns_server", "pdns", "/run/pdns/pdns.pid", nullptr},
        {"p0f", "P0f", "/usr/sbin/p0f", "root", "", nullptr},
        {"apache_php_fpm", "Apache_php_fpm", "/usr/sbin/php-fpm8.2", "root", "/run/php/php8.2-fpm.pid",
         "/etc/php/8.2/fpm/php-fpm.conf"},
    };
    test::ScratchDir scratch{"debian-classes"};
    Local<std::vector<std::string>> inc{LoadModule::INC, {module_dir()}};
    Local<std::string> locks{Rekindle::Lock::LOCK_BASE, scratch.path() + "/lock."};
    OS::clear_cache_after_cloudlinux_update();
    OS::instance(OS::Record{"linux", "debian", "12", "0", "0"});
    int checked = 0;
    for (const auto& f : facts) {
        struct stat st;
        if (::stat(f.binary, &st) != 0) continue;  // not installed here
        ++checked;
        auto obj = create({{"service", f.service}});
        EXPECT_EQ(obj->class_name(), std::string("Velmor::ServiceManager::Services::") + f.word);
        EXPECT_EQ(obj->service_binary(), f.binary) << f.service;
        EXPECT_EQ(::access(obj->service_binary().c_str(), X_OK), 0) << f.service;
        EXPECT_EQ(obj->processowner(), f.owner) << f.service;
        EXPECT_NE(::getpwnam(f.owner), nullptr) << f.service << ": no account " << f.owner;
        EXPECT_EQ(obj->pidfile(), f.pidfile) << f.service;
        if (f.named_by) {
            EXPECT_TRUE(file_names(f.named_by, f.pidfile)) << f.pidfile << " in " << f.named_by;
        }
    }
    OS::clear_cache_after_cloudlinux_update();
    if (checked == 0) GTEST_SKIP() << "none of the daemons is installed";
}

}  // namespace
}  // namespace Velmor::ServiceManager

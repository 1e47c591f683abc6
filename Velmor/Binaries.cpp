#include "Velmor/Binaries.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>

#include "Velmor/Carp.hpp"
#include "Velmor/detail/Runtime.hpp"

namespace Velmor::Binaries {

namespace {

std::optional<std::string> g_php_bin_dir;
bool g_removed_server_type_specific = false;

// The system table: each directory with its programs.
Table build_system_table() {
    Table t;
    const auto put = [&t](const std::string& dir, std::initializer_list<const char*> names) {
        for (const char* n : names) t.emplace(n, dir);
    };
    put(SYSTEM_BIN(), {"apt-cache", "apt-get",    "awk",       "crontab",    "curl",       "diff",    "dig",
                       "dpkg",      "dpkg-deb",   "dpkg-query", "du",        "file",       "find",    "gpg",
                       "head",      "host",       "infocmp",   "install",    "ionice",     "ldd",     "lsof",
                       "make",      "md5sum",     "memcached", "id",         "logger",     "nproc",   "nice",
                       "nohup",     "openssl",    "patch",     "perl",       "pgrep",      "pkill",   "stat",
                       "python3",   "renice",     "repoquery", "rsync",      "scp",        "sha256sum", "sha512sum",
                       "ssh",       "sudo",       "systemctl", "tail",       "tee",        "timedatectl", "uniq",
                       "unzip",     "wc",         "wget",      "xargs",      "xz",         "yum",     "zip"});
    // The database servers and their tools come from several sources:
    // they are searched for (Velmor::DbUtils), never listed here.
    put(SYSTEM_SBIN(), {"clamd", "crond", "dovecot", "exim", "httpd", "usermod", "named", "nginx", "nscd",
                        "pdns_server", "proftpd", "pure-ftpd", "rsyslogd", "spamd", "sshd", "useradd"});
    put(CENTOS6_BIN(), {"bash", "cat", "chmod", "chown", "cp", "date", "df", "echo", "grep", "gzip", "hostname",
                        "kill", "ln", "ls", "mkdir", "mount", "mv", "ps", "rm", "rpm", "sed", "tar"});
    put(CENTOS6_SBIN(), {"blkid",    "chkconfig", "fuser",   "ifconfig", "ip",       "ip6tables",         "iptables",
                         "killall5", "ldconfig",  "losetup", "lsmod",    "mkfs",     "modprobe",          "nologin",
                         "pidof",    "reboot",    "route",   "runuser",  "service",  "start-stop-daemon", "shutdown",
                         "swapon",   "sysctl"});
    put(THIRD_PARTY_BIN(), {"velmor-curl"});
    return t;
}

std::string php_bin_dir() {
    if (!g_php_bin_dir) g_php_bin_dir = get_php_3rdparty_dir() + "/bin";
    return *g_php_bin_dir;
}

constexpr const char* PHP_TOOLS[] = {"pear", "peardev", "pecl", "phar", "php-cgi", "php-config", "php", "phpize"};

bool is_php_tool(std::string_view name) {
    for (const char* t : PHP_TOOLS)
        if (name == t) return true;
    return false;
}

bool is_executable(const std::string& p) { return ::access(p.c_str(), X_OK) == 0; }

bool exists_or_is_link(const std::string& p) {
    struct stat st{};
    return ::lstat(p.c_str(), &st) == 0;
}

}  // namespace

std::string SYSTEM_BIN() { return ROOT + "/usr/bin"; }
std::string SYSTEM_SBIN() { return ROOT + "/usr/sbin"; }
std::string CENTOS6_BIN() { return ROOT + "/bin"; }
std::string CENTOS6_SBIN() { return ROOT + "/sbin"; }
std::string LOCAL_BIN() { return ROOT + "/usr/local/bin"; }
std::string THIRD_PARTY() { return ROOT + "/usr/local/velmor/3rdparty"; }
std::string THIRD_PARTY_BIN() { return THIRD_PARTY() + "/bin"; }
std::string VELMOR_SCRIPTVM_BIN() { return ROOT + "/usr/local/velmor/scriptvm/bin"; }
std::string VELMOR_SCRIPTVM_SBIN() { return ROOT + "/usr/local/velmor/scriptvm/sbin"; }
std::string SYMLINK_SYSTEM_DIR() { return LOCAL_BIN(); }

Table system_bin_locations() { return build_system_table(); }

std::optional<std::string> dynamic_bin_location(std::string_view name) {
    if (name.empty()) throw PlainError("dynamic_bin_location needs a binary name.");
    if (name != "sendmail") return std::nullopt;
    // The mail transport installs sendmail in the administrative directory,
    // some systems in the general one.
    return exists_or_is_link(SYSTEM_BIN() + "/sendmail") ? SYSTEM_BIN() : SYSTEM_SBIN();
}

Table _get_thirdparty_binary_locations_static() {
    Table t;
    const auto put = [&t](const std::string& dir, std::initializer_list<const char*> names) {
        for (const char* n : names) t[n] = dir;
    };
    put(VELMOR_SCRIPTVM_BIN(), {"velmor-perl", "velmor-cpan", "velmor-perldoc", "velmor-prove", "velmor-podchecker",
                                "velmor-h2xs", "velmor-xsubpp", "velmor-json_pp", "velmor-ptar", "velmor-zipdetails"});
    put(VELMOR_SCRIPTVM_SBIN(), {"velmor-scriptvm-check", "velmor-scriptvm-daemon"});
    put(THIRD_PARTY_BIN(), {"clamscan", "composer", "convert", "git", "identify", "mogrify", "node", "npm", "pigz",
                            "quota-tool", "wp", "zstd"});
    put(SYSTEM_BIN(), {"velmor-install"});
    put(LOCAL_BIN(), {"velmor-update"});
    for (const auto& [name, dir] : _OVERRIDES) t[name] = dir;
    return t;
}

Table _get_thirdparty_binary_locations_dynamic() {
    Table t;
    for (const char* tool : PHP_TOOLS) t[tool] = php_bin_dir();
    return t;
}

Table thirdparty_binary_locations() {
    Table t = _get_thirdparty_binary_locations_static();
    for (auto& [name, dir] : _get_thirdparty_binary_locations_dynamic()) t[name] = dir;
    return t;
}

void _remove_server_type_specific_binaries() { g_removed_server_type_specific = true; }

std::optional<std::string> _get_thirdparty_binary_location(std::string_view name) {
    _remove_server_type_specific_binaries();
    const Table t = is_php_tool(name) ? _get_thirdparty_binary_locations_dynamic() : _get_thirdparty_binary_locations_static();
    if (const auto it = t.find(name); it != t.end() && !it->second.empty()) return it->second;
    return std::nullopt;
}

std::optional<std::string> find(std::string_view name) {
    if (name.empty() || name == "0") return std::nullopt;
    const std::string n(name);
    if (const auto dir = _get_thirdparty_binary_location(name)) return *dir + "/" + n;
    const Table system = system_bin_locations();
    if (const auto it = system.find(name); it != system.end() && !it->second.empty()) return it->second + "/" + n;
    if (const auto dir = dynamic_bin_location(name)) return *dir + "/" + n;
    return std::nullopt;
}

std::optional<std::string> path(std::string_view name) {
    if (name.empty() || name == "0") return std::nullopt;
    if (auto found = find(name)) return found;
    throw PlainError(Carp::safe_longmess("The system does not know the binary “" + std::string(name) + "”."));
}

Table thirdparty_binary_names() { return {}; }

const std::vector<std::string>& optional_binaries() {
    // Tools of the private tree that the link step links and that a PHP
    // build may leave out.
    static const std::vector<std::string> names = {"pear", "peardev", "pecl", "php-cgi"};
    return names;
}

const std::vector<std::string>& binaries_to_symlink_into_system_bin() {
    static const std::vector<std::string> names = {"convert", "git", "identify", "mogrify", "pigz"};
    return names;
}

std::optional<std::string> get_prefix(std::string_view name) {
    if (name.empty()) return std::nullopt;
    auto dir = _get_thirdparty_binary_location(name);
    if (!dir) return std::nullopt;
    if (dir->ends_with("/bin")) dir->resize(dir->size() - 4);
    return dir;
}

int _get_php_ver_only_for_testing(std::string_view selector) { return selector == "current" ? PHP_MAJOR : PHP_LEGACY_MAJOR; }

std::string get_php_version(bool flat) {
    int major = _get_php_ver_only_for_testing("current");
    if (!is_executable(THIRD_PARTY() + "/php/" + std::to_string(PHP_MAJOR) + "/bin/php"))
        major = _get_php_ver_only_for_testing("legacy");
    const std::string v = std::to_string(major);
    return flat ? v : v.substr(0, 1) + "." + v.substr(1);
}

std::string get_php_3rdparty_dir() { return THIRD_PARTY() + "/php/" + get_php_version(true); }

void _clear_php_cache() { g_php_bin_dir.reset(); }

void LOG(std::string_view message) {
    if (VERBOSE) std::printf("[binaries] %.*s\n", static_cast<int>(message.size()), message.data());
}

int symlink_into_3rdparty_bin() {
    const Table tools = thirdparty_binary_locations();
    const Table real_names = thirdparty_binary_names();
    const std::set<std::string> optional(optional_binaries().begin(), optional_binaries().end());
    int ok = 1;
    for (const auto& [name, dir] : tools) {
        if (dir == THIRD_PARTY_BIN() || dir == SYSTEM_BIN()) continue;
        const auto real = real_names.find(name);
        const std::string target = dir + "/" + (real == real_names.end() ? name : real->second);
        if (!exists_or_is_link(target)) {
            if (!optional.contains(name)) LOG("The tool “" + name + "” is missing (" + target + ").");
            continue;
        }
        const std::string link = THIRD_PARTY_BIN() + "/" + name;
        if (exists_or_is_link(link)) {
            std::error_code ec;
            const auto old = std::filesystem::read_symlink(link, ec);
            if (!ec && old == target) continue;
            LOG("Replacing " + link + (ec ? " (not a link)" : " (pointing to " + old.string() + ")"));
            ::unlink(link.c_str());
        }
        LOG("Linking " + link + " to " + target);
        if (::symlink(target.c_str(), link.c_str()) != 0) ok = 0;
    }
    return ok;
}

int symlink_thirdparty_into_system_bin() {
    const Table tools = thirdparty_binary_locations();
    int ok = 1;
    for (const auto& name : binaries_to_symlink_into_system_bin()) {
        const auto it = tools.find(name);
        if (it == tools.end()) continue;
        const std::string link = SYMLINK_SYSTEM_DIR() + "/" + name;
        const std::string target = it->second + "/" + name;
        // A dangling link counts as absent: the new link then fails on it.
        if (::access(link.c_str(), F_OK) == 0 || !is_executable(target)) continue;
        LOG("Linking " + link + " to " + target);
        if (::symlink(target.c_str(), link.c_str()) != 0) ok = 0;
    }
    return ok;
}

}  // namespace Velmor::Binaries

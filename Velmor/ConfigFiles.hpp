// Velmor::ConfigFiles: where the panel keeps its files.
//
// One package variable per location, each built from the install-time
// settings (Velmor/Config/Install.hpp).  They are variables, not constants,
// so that tests can move a location into a scratch directory with
// Velmor::Local; nothing in the installed command changes them, and none is
// read from the environment.
#pragma once

#include <string>
#include <vector>

#include "Velmor/Config/Install.hpp"

namespace Velmor::ConfigFiles {

namespace detail {
// Joins by plain concatenation and adds no separator, so rest must begin with its own slash:
// root("/bin/jailshell") is ROOT directly followed by that text. The base is read straight from
// Config::Install, never from a variable below.
inline std::string root(const char* rest) { return std::string(Config::Install::ROOT) + rest; }
// Same joining rule, on VAR_DIR. The result is a finished string made once at initialisation, so
// no path is recomputed when a related variable is reassigned later.
inline std::string var(const char* rest) { return std::string(Config::Install::VAR_DIR) + rest; }
inline std::string etc(const char* rest) { return std::string(Config::Install::ETC_DIR) + rest; }
}  // namespace detail

/// The module's version text.
inline std::string VERSION = "1.0";

// Holds its own copy of ROOT. Reassigning it moves no other location, since detail::root does not
// read this variable. Being inline, it is one object for the whole program, so an assignment in
// one source file is seen in the others.
inline std::string VELMOR_ROOT = Config::Install::ROOT;
inline std::string CUSTOM_SCRIPTVM_MODULES_DIR = Config::Install::CUSTOM_MODULE_DIR;
// A literal under /root: it stays put whatever the install settings say, so a test must replace it
// explicitly.
inline std::string ROOT_VELMOR_HOMEDIR = "/root/.velmor";

// ---- the main configuration (read by Velmor::Config::VlConfGuard) ----------

/// The main configuration file: key=value lines.
inline std::string velmor_config_file = detail::etc("/velmor.config");
/// Its JSON copy, trusted only while exactly one second newer than the file.
inline std::string velmor_config_cache_file = detail::etc("/velmor.config.cache");
/// The values a missing key takes.
inline std::string velmor_config_defaults_file = detail::root("/etc/velmor.config.defaults");

// ---- accounts and domains ----------------------------------------------------

/// One "domain: user" line per domain, plus one line.
inline std::string USERDOMAINS_FILE = detail::etc("/userdomains");
/// One line per user's main domain.
inline std::string TRUEUSERDOMAINS_FILE = detail::etc("/trueuserdomains");
inline std::string DOMAINUSERS_FILE = detail::etc("/domainusers");
inline std::string TRUEUSEROWNERS_FILE = detail::etc("/trueuserowners");
inline std::string DBOWNERS_FILE = detail::etc("/dbowners");
inline std::string DEMOUSERS_FILE = detail::etc("/demousers");
inline std::string RESELLERS_FILE = detail::var("/resellers");
inline std::string RESELLERS_NAMESERVERS_FILE = detail::var("/resellers-nameservers");
inline std::string USERBWLIMITS_FILE = detail::etc("/userbwlimits");
inline std::string velmor_users = detail::var("/users");
// A sibling of velmor_users, not nested in it; replacing one of the two leaves the other at its
// old place.
inline std::string velmor_users_cache = detail::var("/users.cache");
inline std::string ACCOUNTING_LOG_FILE = detail::var("/accounting.log");
inline std::string ACCOUNT_ENHANCEMENTS_CONFIG_DIR = detail::etc("/account_enhancements");
inline std::string ACCOUNT_ENHANCEMENTS_DIR = detail::var("/account_enhancements");
// Spells the directory out again instead of deriving it from ACCOUNT_ENHANCEMENTS_DIR. A test that
// redirects the directory has to redirect this too, or the two point into different trees.
inline std::string ACCOUNT_ENHANCEMENTS_INSTALL_FILE = detail::var("/account_enhancements/installed");
inline std::string PACKAGES_DIR = detail::var("/packages");
inline std::string FEATURES_DIR = detail::var("/features");
inline std::string features_cache_dir = detail::var("/features.cache");
inline std::string USER_NOTIFICATIONS_DIR = detail::var("/user_notifications");
inline std::string SERVICEAUTH_DIR = detail::var("/serviceauth");
inline std::string JAILSHELL_PATH = detail::root("/bin/jailshell");

// ---- mail ------------------------------------------------------------------------

inline std::vector<std::string> COMMONDOMAINS_FILES = {detail::etc("/commondomains"),
                                                       detail::var("/commondomains")};
inline std::string LOCALDOMAINS_FILE = detail::etc("/localdomains");
inline std::string REMOTEDOMAINS_FILE = detail::etc("/remotedomains");
inline std::string SECONDARYMX_FILE = detail::etc("/secondarymx");
inline std::string MANUALMX_FILE = detail::etc("/manualmx");
inline std::string MAILHELO_FILE = detail::etc("/mailhelo");
inline std::string MAILIPS_FILE = detail::etc("/mailips");
inline std::string VALIASES_DIR = detail::etc("/valiases");
inline std::string VDOMAINALIASES_DIR = detail::etc("/vdomainaliases");
inline std::string VFILTERS_DIR = detail::etc("/vfilters");
inline std::string VELMOR_MAIL_NETBLOCKS_FILE = detail::etc("/velmor_mail_netblocks");
inline std::string NEIGHBOR_NETBLOCKS_FILE = detail::etc("/neighbor_netblocks");
// This and the next path share a greylist directory that has no variable of its own, so each must
// be redirected separately.
inline std::string GREYLIST_COMMON_MAIL_PROVIDERS_FILE = detail::var("/greylist/common_mail_providers");
inline std::string GREYLIST_TRUSTED_NETBLOCKS_FILE = detail::var("/greylist/trusted_netblocks");
inline std::string RECENT_RECIPIENT_MAIL_SERVER_IPS_FILE = detail::etc("/recent_recipient_mail_server_ips");
inline std::string OUTGOING_MAIL_HOLD_USERS_FILE = detail::etc("/outgoing_mail_hold_users");
inline std::string OUTGOING_MAIL_SUSPENDED_USERS_FILE = detail::etc("/outgoing_mail_suspended_users");
inline std::string DOMAIN_KEYS_ROOT = detail::var("/domain_keys");
// The four imap paths repeat the same subdirectory, which has no variable here; moving the set to
// a scratch directory takes four assignments.
inline std::string DOVECOT_SNI_CONF = detail::etc("/imap/sni.conf");
inline std::string DOVECOT_SSL_CONF = detail::etc("/imap/ssl.conf");
inline std::string DOVECOT_SSL_CRT = detail::etc("/imap/ssl.crt");
inline std::string DOVECOT_SSL_KEY = detail::etc("/imap/ssl.key");
inline std::string MAILMAN_ROOT = detail::root("/3rdparty/mailman");
// Not derived from MAILMAN_ROOT, although it lies inside it by default: a new MAILMAN_ROOT alone
// leaves this pointing into the old tree.
inline std::string MAILMAN_LISTS_DIR = detail::root("/3rdparty/mailman/lists");
/// An account name, not a path.
inline std::string MAILMAN_USER = "mailman";

// ---- addresses -------------------------------------------------------------------

inline std::string IP_ADDRESS_POOL_FILE = detail::etc("/ipaddrpool");
// The name on disk is domainips, which the variable's name does not suggest; search for the file
// by the literal.
inline std::string DEDICATED_IPS_FILE = detail::etc("/domainips");
inline std::string DELEGATED_IPS_DIR = detail::var("/dips");
inline std::string MAIN_IPS_DIR = detail::var("/mainips");
inline std::string RESERVED_IPS_FILE = detail::etc("/reservedips");
inline std::string RESERVED_IP_REASONS_FILE = detail::etc("/reservedipreasons");

// ---- web, FTP, databases, bandwidth -------------------------------------------------

inline std::string APACHE_CONFIG_DIR = detail::etc("/httpd");
inline std::string APACHE_LOGFILE_CLEANUP_QUEUE = detail::var("/httpd_logfile_cleanup_queue");
// Inside the default APACHE_CONFIG_DIR but spelled out in full, so redirecting that directory does
// not carry it along.
inline std::string APACHE_PRIMARY_VHOSTS_FILE = detail::etc("/httpd/primary_virtual_hosts.conf");
inline std::string FPM_ROOT = detail::var("/php-fpm");
// The FPM_ROOT text is a prefix of this one, although neither path contains the other: a test for
// paths under FPM_ROOT has to compare with a slash added, or php-fpm.d matches too.
inline std::string FPM_CONFIG_ROOT = detail::var("/php-fpm.d");
inline std::string FTP_PASSWD_DIR = detail::etc("/proftpd");
inline std::string FTP_SYMLINKS_DIR = detail::etc("/pure-ftpd");
inline std::string DATABASES_INFO_DIR = detail::var("/databases");
// Fixed under /root and unaffected by the install settings, as ROOT_VELMOR_HOMEDIR is.
inline std::string MYSQL_CNF = "/root/.my.cnf";
inline std::string BANDWIDTH_DIRECTORY = detail::var("/bandwidth");
inline std::string BANDWIDTH_CACHE_DIRECTORY = detail::var("/bandwidth.cache");
inline std::string BANDWIDTH_LIMIT_DIR = detail::var("/bwlimited");
inline std::string BANDWIDTH_USAGE_CACHE_DIRECTORY = detail::var("/bwusagecache");
inline std::string ACL_LISTS_DIR = detail::var("/acllists");
inline std::string TEMPLATE_COMPILE_DIR = detail::var("/template_compiles");
// A prefix to append to, not a bare directory path like its neighbours: the trailing slash is
// already there, so adding "abc" gives googleauth/abc under VAR_DIR.
inline std::string GOOGLE_AUTH_TEMPFILE_PREFIX = detail::var("/googleauth/");

// ---- installation and state -------------------------------------------------------

inline std::string BASE_INSTALL_IN_PROGRESS_FILE = "/root/installer.lock";
inline std::string SKIP_REPO_SETUP_FLAG = detail::var("/skip-repo-setup");
inline std::string DORMANT_SERVICES_DIR = detail::var("/dormant_services");
inline std::string backup_config = detail::var("/backups/config");
inline std::string backup_config_touchfile = detail::var("/backups/.config_changed");
// The directory part of the touch file, held separately: it must be changed together with
// backup_config_touchfile to stay its parent.
inline std::string backup_config_touchfile_dir = detail::var("/backups");

}  // namespace Velmor::ConfigFiles

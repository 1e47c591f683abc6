/*
 * Supplies the built-in server roles and the caches behind their answers. Registration stores a
 * factory under each role's class name; role() turns a short or full name into that class name,
 * loads the module and calls the factory. The resulting object takes its fixed texts from a
 * constant table and its services and touch file from a changeable settings map. Availability and
 * enabled state are cached by class name outside the objects, so separately created objects for
 * the same role share one answer.
 */
#include "Velmor/Server/Type/Role.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <map>

#include "Velmor/Autodie.hpp"
#include "Velmor/Carp.hpp"
#include "Velmor/Exception.hpp"
#include "Velmor/GlobalCache.hpp"
#include "Velmor/LoadModule.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/detail/Text.hpp"

namespace Velmor::Server::Type {

namespace {

// Both maps are keyed by full class name. They live outside the role objects because role() makes
// a new object on each call, and a cache inside it would be lost with it.
std::map<std::string, int, std::less<>> g_enabled;
std::map<std::string, int, std::less<>> g_available;

[[noreturn]] void confess(const std::string& text) { throw PlainError(Carp::safe_longmess(text)); }

// Checks only the form of the name: empty names and names with whitespace or quotes are refused,
// but a well-formed name of a class that does not exist passes.
void validate_class(std::string_view class_name) {
    if (class_name.empty() || class_name.find_first_of(" \t\n\r\"'") != std::string_view::npos)
        confess("“" + std::string(class_name) + "” is not a role class name.");
}

// A built-in role: its fixed lists (words separated by spaces), its
// settings, and how it describes itself.  Constant data: nothing of it is
// built when the program starts.
struct Spec {
    std::string_view short_name;
    std::string_view restart_services;
    std::string_view subdomains;
    std::string_view rpm_targets;
    std::string_view name;
    std::string_view description;
    // A plain function pointer, which lets the whole table be a compile-time constant.
    bool (*available)();
};

std::vector<std::string> words(std::string_view list) {
    return detail::split_fields(list, std::numeric_limits<std::size_t>::max());
}

bool always() { return true; }

// The PostgreSQL role exists only where the installation says PostgreSQL
// is available (a flag in the global cache); without the flag it is off.
bool postgres_available() {
    return is_true(GlobalCache::data("postgresql", "available"));
}

// Holds the part of a role that can be changed at run time through role_settings(). Every role in
// SPECS needs an entry here under the same short name, because BuiltinRole uses the lookup's
// result without testing for null.
std::map<std::string, RoleSettings, std::less<>>& settings() {
    static std::map<std::string, RoleSettings, std::less<>> s = [] {
        const auto entry = [](std::string_view short_name, std::vector<std::string> services) {
            std::string file(short_name);
            // Derives the touch file name, so “MailReceive” becomes “mailreceive.disabled”. The
            // unsigned char parameter matters because std::tolower is undefined for negative
            // values.
            std::transform(file.begin(), file.end(), file.begin(), [](unsigned char c) { return std::tolower(c); });
            return std::pair{std::string(short_name), RoleSettings{file + ".disabled", std::move(services)}};
        };
        return std::map<std::string, RoleSettings, std::less<>>{
            entry("CalendarContact", {"vldavd"}),
            entry("DNS", {"named", "bind", "nsd", "pdns", "mydns"}),
            entry("FTP", {"ftpd", "ftp", "proftpd"}),
            entry("FileStorage", {}),
            entry("MailLocal", {"exim", "vlmaild"}),
            entry("MailReceive", {"imap", "pop", "lmtp", "dovecot", "mailman", "exim_altport", "vlgreylistd"}),
            entry("MailSend", {"exim", "vlmailrelayd"}),
            entry("MySQL", {"mysql"}),
            entry("Postgres", {"postgresql"}),
            entry("SpamFilter", {"spamd"}),
            entry("WebDisk", {"vlwebdiskd"}),
            entry("WebServer", {"httpd", "velmor_php_fpm"}),
            entry("Webmail", {}),
        };
    }();
    return s;
}

constexpr Spec SPECS[] = {
    {"CalendarContact", "vldavd", "calendars contacts", "", "Calendars and Contacts",
     "Calendar and contact sharing for the server’s users.", &always},
    {"DNS", "", "", "bind bind-utils pdns", "DNS", "Name service for the server’s domains.", &always},
    {"FTP", "", "", "", "FTP", "File transfer for the server’s accounts.", &always},
    {"FileStorage", "", "", "", "File Storage", "Storage of the server’s account files.", &always},
    {"MailLocal", "", "", "", "Local Mail", "Delivery of mail to local mailboxes.", &always},
    {"MailReceive", "exim", "", "", "Receive Mail", "Mail reception and mailbox access.", &always},
    {"MailSend", "", "", "", "Send Mail", "Sending of mail from the server.", &always},
    {"MySQL", "", "", "", "MySQL", "The MySQL database server.", &always},
    {"Postgres", "", "", "", "PostgreSQL", "The PostgreSQL database server.", &postgres_available},
    {"SpamFilter", "", "", "", "Spam Filter", "Filtering of unwanted mail.", &always},
    {"WebDisk", "vlwebdiskd", "webdisk", "", "Web Disk", "File access over the web.", &always},
    {"WebServer", "", "", "", "Web Server", "Web sites of the server’s accounts.", &always},
    {"Webmail", "", "webmail", "", "Webmail", "Mail access in the browser.", &always},
};

// One class serves all the built-in roles; objects differ only in the Spec they refer to. Services
// and touch file are looked up on each call, so a change to the settings shows at once, even in
// existing objects.
class BuiltinRole final : public Role::TouchFileRole {
  public:
    explicit BuiltinRole(const Spec& spec) : spec_(spec) {}
    std::string class_name() const override { return std::string(CLASS_PREFIX) + std::string(spec_.short_name); }
    std::vector<std::string> SERVICES() const override { return role_settings(spec_.short_name)->SERVICES; }
    std::vector<std::string> RESTART_SERVICES() const override { return words(spec_.restart_services); }
    std::vector<std::string> SERVICE_SUBDOMAINS() const override { return words(spec_.subdomains); }
    std::vector<std::string> RPM_TARGETS() const override { return words(spec_.rpm_targets); }
    bool _is_available() const override { return spec_.available(); }
    std::string _TOUCHFILE() const override {
        const std::string& file = role_settings(spec_.short_name)->TOUCHFILE;
        // An absolute path in the settings is used as it stands; a bare name such as
        // “dns.disabled” is placed under the base directory.
        return file.starts_with("/") ? file : ROLES_TOUCHFILE_BASE_PATH + "/" + file;
    }
    LocaleString _NAME() const override { return LocaleString(std::string(spec_.name)); }
    LocaleString _DESCRIPTION() const override { return LocaleString(std::string(spec_.description)); }

  private:
    // Only a reference, so the Spec must outlive the role; entries of SPECS last as long as the
    // program.
    const Spec& spec_;
};

void register_builtin_roles() {
    for (const Spec& spec : SPECS) {
        const std::string name = std::string(Role::CLASS_PREFIX) + std::string(spec.short_name);
        LoadModule::register_module(name);
        // The capture refers to the element of SPECS, not to the loop's own variable, so it stays
        // valid when the factory is called long after this loop has ended.
        LoadModule::provide<Role::Factory>(name, "new", [&spec] { return std::make_unique<BuiltinRole>(spec); });
    }
}

}  // namespace

// Keeps what follows the last “::”, so “A::B::DNS” gives “DNS”; a name without a separator is
// returned whole.
std::string Role::short_name() const {
    const std::string name = class_name();
    const std::size_t at = name.rfind("::");
    return at == std::string::npos ? name : name.substr(at + 2);
}

// The virtual check runs once per class until _clear_available_cache() is called. A change of the
// PostgreSQL flag therefore goes unnoticed until then, and an enabled state that is already cached
// has to be dropped too.
int Role::is_available() const {
    const std::string name = class_name();
    if (const auto it = g_available.find(name); it != g_available.end()) return it->second;
    return g_available[name] = _is_available() ? 1 : 0;
}

int Role::is_enabled() const {
    const std::string name = class_name();
    // Tests whether an answer is present, not what it is, so a cached 0 is returned as well.
    if (const auto cached = EnabledCache::get(name)) return *cached;
    // Availability comes first: an unavailable role is stored as 0 without _is_enabled() being
    // called. If either check throws, no enabled state is stored.
    const int answer = is_available() && _is_enabled() ? 1 : 0;
    return EnabledCache::set(name, answer);
}

void Role::verify_enabled() const {
    if (!is_enabled()) throw Exception::create("Roles::NotEnabled", Object{{"role", short_name()}});
}

// A role class that does not override this compiles, but throws as soon as its name is requested.
LocaleString Role::_NAME() const {
    throw Exception::create("AbstractMethod", Object{{"class", "Velmor::Server::Type::Role"}});
}
LocaleString Role::_DESCRIPTION() const {
    throw Exception::create("AbstractMethod", Object{{"class", "Velmor::Server::Type::Role"}});
}

// An empty result means not known yet, which callers must keep apart from a cached 0.
std::optional<int> Role::EnabledCache::get(std::string_view class_name) {
    validate_class(class_name);
    if (const auto it = g_enabled.find(class_name); it != g_enabled.end()) return it->second;
    return std::nullopt;
}

int Role::EnabledCache::set(std::string_view class_name, int value) {
    validate_class(class_name);
    // Refused before the map is touched, so a bad value leaves the earlier state in place.
    if (value != 0 && value != 1)
        confess("The enabled state of “" + std::string(class_name) + "” must be 0 or 1, not " + std::to_string(value) + ".");
    g_enabled[std::string(class_name)] = value;
    return value;
}

std::optional<int> Role::EnabledCache::unset(std::string_view class_name) {
    validate_class(class_name);
    const auto it = g_enabled.find(class_name);
    if (it == g_enabled.end()) return std::nullopt;
    // Copied out first, because erasing the entry invalidates the iterator.
    const int old = it->second;
    g_enabled.erase(it);
    return old;
}

// Leaves the availability cache alone, so roles asked again afterwards still use their stored
// availability.
void Role::EnabledCache::_unset_all() { g_enabled.clear(); }
void Role::_clear_available_cache() { g_available.clear(); }

bool Role::TouchFileRole::check_touchfile() const { return Autodie::exists(_TOUCHFILE()) == 1; }

std::string Role::TouchFileRole::_TOUCHFILE() const {
    throw Exception::create("AbstractMethod", Object{{"class", "Velmor::Server::Type::Role::TouchFileRole"}});
}

// Any “::” marks the name as complete, and it is returned unchanged; otherwise the common prefix
// is put in front.
std::string role_class_name(std::string_view name) {
    if (name.find("::") != std::string_view::npos) return std::string(name);
    return std::string(Role::CLASS_PREFIX) + std::string(name);
}

std::unique_ptr<Role> role(std::string_view name) {
    const std::string cls = role_class_name(name);
    // The module has to be loaded before its factory can be looked up. Each successful call gives
    // the caller a new object to own.
    LoadModule::load_scriptvm_module(cls);
    const auto* make = LoadModule::find_entry<Role::Factory>(cls, "new");
    if (!make)
        throw Exception::create("Modules::LoadFailed",
                                Object{{"module", cls}, {std::string(LoadModule::LOAD_ERROR_FIELD), "no role class"}});
    return (*make)();
}

// Takes short names only; a full class name finds nothing and gives null. The pointer leads to the
// live entry, so writing through it changes the role for the whole process.
RoleSettings* role_settings(std::string_view short_name) {
    auto& s = settings();
    const auto it = s.find(short_name);
    return it == s.end() ? nullptr : &it->second;
}

std::string _get_namesolo_file_path() { return NAMESOLO_FILE; }

int is_namesolo() {
    // A mode that is set overrides the file, even when it is 0.
    if (NAMESOLO_MODE) return *NAMESOLO_MODE;
    struct stat st{};
    // Any failure of stat, not just a missing file, reads as 0. The result is not cached, so the
    // file is looked at again on each call.
    return ::stat(_get_namesolo_file_path().c_str(), &st) == 0 ? 1 : 0;
}

VELMOR_REGISTER_MODULE("Velmor::Server::Type::Role") { register_builtin_roles(); }

}  // namespace Velmor::Server::Type

/*
 * Deduces which server profile is running by comparing a fixed table of role lists with what the
 * role classes report as enabled. The table also serves the other queries here: the roles a
 * profile rules out, its service subdomains and its descriptions. Descriptions are merged into
 * that same table on demand and stripped again when the plain form is requested. The deduced
 * profile and the list of all roles are kept in process-wide variables until their clearing
 * functions run.
 */
#include "Velmor/Server/Type/Profile.hpp"

#include <algorithm>
#include <functional>
#include <set>

#include "Velmor/LoadModule.hpp"
#include "Velmor/Server/Type/Profile/Constants.hpp"
#include "Velmor/Server/Type/Role.hpp"
#include "Velmor/detail/Runtime.hpp"

namespace Velmor::Server::Type::Profile {

namespace {

std::string R(std::string_view short_name) { return role_class_name(short_name); }

// Returned as non-const because the description merge writes into it. Both metadata getters hand
// out this one object, so calling one changes what a reference obtained from the other shows.
MetaTable& table() {
    static MetaTable t = {
        {std::string(Constants::STANDARD),
         {{R("WebServer"), R("MailReceive"), R("SpamFilter"), R("Webmail"), R("CalendarContact"), R("WebDisk"),
           R("DNS"), R("FTP"), R("MySQL"), R("Postgres"), R("FileStorage"), R("RemoteBackup"), R("MailSend"),
           R("MailLocal")},
          std::nullopt,
          0,
          {}}},
        {std::string(Constants::MAILNODE),
         {{R("MailReceive"), R("SpamFilter"), R("Webmail"), R("CalendarContact"), R("MailSend"), R("MailLocal")},
          std::vector<std::string>{R("WebDisk"), R("DNS"), R("FileStorage"), R("RemoteBackup")},
          0,
          {}}},
        {std::string(Constants::DNSNODE),
         {{R("DNS"), R("MailSend"), R("MailLocal")}, std::vector<std::string>{R("MySQL"), R("RemoteBackup")}, 0, {}}},
        {std::string(Constants::DATABASENODE),
         {{R("MySQL"), R("MailSend"), R("MailLocal")}, std::vector<std::string>{R("Postgres")}, 1, {}}},
    };
    return t;
}

// Empty means not worked out yet. It is assigned only once a profile has been settled, so an
// exception on the way leaves it empty and the next call starts afresh.
std::optional<std::string> g_current;
std::optional<std::vector<std::string>> g_all_roles;
bool g_descriptions_merged = false;

// The node profiles, tried in this order.
constexpr std::string_view NODE_PROFILES[] = {Constants::MAILNODE, Constants::DNSNODE, Constants::DATABASENODE};

// The reference stays valid because map entries do not move and nothing here removes one.
const Meta& meta_of(std::string_view profile) {
    const auto it = table().find(profile);
    if (it == table().end()) throw PlainError("“" + std::string(profile) + "” is not a server profile.");
    return it->second;
}

}  // namespace

// This is kept separately from the table: both roles stand in the enabled list of all four
// profiles, and a change there has to be repeated here. Callers test for the key, not the value.
const std::map<std::string, int, std::less<>>& ENABLED_IN_ALL_ROLES() {
    static const std::map<std::string, int, std::less<>> m = {{R("MailLocal"), 1}, {R("MailSend"), 1}};
    return m;
}

std::string get_current_profile() {
    if (g_current) return *g_current;
    std::map<std::string, int> answers;
    // Remembers answers for this one call, since the same role turns up in the lists of several
    // profiles and asking means loading its class and building an object.
    const auto enabled = [&](const std::string& cls) {
        if (const auto it = answers.find(cls); it != answers.end()) return it->second == 1;
        return (answers[cls] = role(cls)->is_enabled()) == 1;
    };
    // A node profile fits when no role outside its lists is enabled and all of its own are;
    // optional roles do not matter. With only DNS, MySQL, MailSend and MailLocal enabled, MAILNODE
    // drops out because MySQL is foreign to it, while DNSNODE fits with MySQL as an optional role.
    for (const std::string_view profile : NODE_PROFILES) {
        const auto disabled = get_disabled_roles_for_profile(profile);
        if (std::any_of(disabled.begin(), disabled.end(), enabled)) continue;
        const auto& wanted = meta_of(profile).enabled_roles;
        if (!std::all_of(wanted.begin(), wanted.end(), enabled)) continue;
        return *(g_current = std::string(profile));
    }
    // The fallback is not checked against its own list: a server with FTP on but Webmail off lands
    // here too, as FTP is foreign to all three node profiles.
    return *(g_current = std::string(Constants::STANDARD));
}

// Repeated names count each time, so a matching name given twice yields 2; an empty list yields 0.
int current_profile_matches(const std::vector<std::string>& names) {
    const std::string current = get_current_profile();
    return static_cast<int>(std::count(names.begin(), names.end(), current));
}
int current_profile_matches(std::string_view name) {
    return current_profile_matches(std::vector<std::string>{std::string(name)});
}

const MetaTable& get_meta() {
    if (g_descriptions_merged) {
        for (auto& [name, meta] : table()) meta.descriptions.clear();
        g_descriptions_merged = false;
    }
    return table();
}

const MetaTable& get_meta_with_descriptions() {
    if (!g_descriptions_merged) {
        constexpr std::string_view module = "Velmor::Server::Type::Profile::Descriptions";
        // Loading comes before the lookup, and the flag is set only at the end, so a failed load
        // is tried again on the next call.
        LoadModule::load_scriptvm_module(module);
        using Descriptions = std::function<std::map<std::string, std::map<std::string, std::string>>()>;
        if (const auto* get = LoadModule::find_entry<Descriptions>(module, "_META"))
            for (const auto& [profile, fields] : (*get)())
                if (const auto it = table().find(profile); it != table().end())
                    for (const auto& [k, v] : fields) it->second.descriptions[k] = v;
        g_descriptions_merged = true;
    }
    return table();
}

// Subtracts the enabled and optional roles from the list of all roles. For DATABASENODE that is 14
// less 3 enabled and 1 optional, leaving 10; for STANDARD nothing is left.
std::vector<std::string> get_disabled_roles_for_profile(std::string_view profile) {
    const Meta& meta = meta_of(profile);
    std::set<std::string, std::less<>> allowed(meta.enabled_roles.begin(), meta.enabled_roles.end());
    if (meta.optional_roles) allowed.insert(meta.optional_roles->begin(), meta.optional_roles->end());
    std::vector<std::string> disabled;
    for (const auto& r : get_all_possible_roles())
        if (!allowed.contains(r)) disabled.push_back(r);
    return disabled;
}

const std::vector<std::string>& get_all_possible_roles() {
    if (!g_all_roles) {
        const Meta& standard = meta_of(Constants::STANDARD);
        // STANDARD enables everything: optional or description fields there
        // would mean the table itself is wrong.
        if (standard.optional_roles) throw PlainError("The STANDARD profile may not list optional roles.");
        g_all_roles = standard.enabled_roles;
    }
    return *g_all_roles;
}

// References returned earlier by get_all_possible_roles() must not be used after this.
void _clear_all_possible_roles() { g_all_roles.reset(); }

std::vector<std::string> get_service_subdomains_for_profile(std::string_view profile) {
    const Meta& meta = meta_of(profile);
    constexpr std::string_view module = "Velmor::Server::Type::Change::Backend";
    LoadModule::load_scriptvm_module(module);
    using Subs = std::function<std::vector<std::string>(const std::string&)>;
    const auto* subs = LoadModule::find_entry<Subs>(module, "get_role_service_subs");
    if (!subs) throw PlainError("The role change back-end offers no service subdomains.");
    std::vector<std::string> out;
    // A copy, so that appending the optional roles leaves the shared table alone. Subdomains come
    // out in role order, and repeats are kept.
    std::vector<std::string> roles = meta.enabled_roles;
    if (meta.optional_roles) roles.insert(roles.end(), meta.optional_roles->begin(), meta.optional_roles->end());
    for (const auto& r : roles)
        for (auto& s : (*subs)(r)) out.push_back(std::move(s));
    return out;
}

// The role classes keep their own cached answers, so a changed role shows up in the profile only
// if Role::EnabledCache is cleared as well.
void _reset_cache() { g_current.reset(); }

}  // namespace Velmor::Server::Type::Profile

#include "Velmor/PwCache.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <vector>

#include <fmt/format.h>

#include "Velmor/LoadModule.hpp"
#if __has_include("Velmor/NSCD/Check.hpp")
#include "Velmor/NSCD/Check.hpp"
#define VELMOR_HAS_NSCD_CHECK 1
#endif
#include "Velmor/PwCache/Cache.hpp"
#include "Velmor/PwCache/Find.hpp"
#include "Velmor/PwCache/Helpers.hpp"
#include "Velmor/Exception.hpp"
#include "Velmor/detail/Number.hpp"
#include "Velmor/detail/UniqueFd.hpp"

namespace Velmor::PwCache {

namespace {

constexpr std::string_view FILLER = "";

constexpr std::int64_t ID_MAX = 4294967294;  // (uid_t)-1 is no ID

bool all_digits(std::string_view s) { return detail::is_decimal_digits(s); }

std::optional<std::uint32_t> id_of(std::string_view s) {
    if (const auto n = detail::parse_integer(s, 0, ID_MAX)) return static_cast<std::uint32_t>(*n);
    return std::nullopt;
}

std::int64_t number_or_unset(std::string_view s) {
    return detail::parse_integer(s, 0, INT64_MAX).value_or(-1);
}

std::int64_t mtime_of(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_mtime) : 0;
}

bool is_fixed_key(std::string_view key) { return std::find(FIXED_KEYS.begin(), FIXED_KEYS.end(), key) != FIXED_KEYS.end(); }

bool valid_value(std::string_view value, int field) {
    return field == 2 ? id_of(value).has_value() : field == 0 && is_valid_user_name(value);
}

detail::UniqueFd open_for_reading(const std::string& path) {
    return detail::UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
}

// The C library's answer, completed to 13 fields (the short cut of
// unprivileged callers while the name-service cache daemon runs).
std::optional<PwRecord> from_libc(const struct passwd* pw) {
    if (!pw) return std::nullopt;
    PwRecord r;
    r.text = {pw->pw_name ? pw->pw_name : "", pw->pw_passwd ? pw->pw_passwd : "", std::to_string(pw->pw_uid),
              std::to_string(pw->pw_gid), "", "", pw->pw_gecos ? pw->pw_gecos : "", pw->pw_dir ? pw->pw_dir : "",
              pw->pw_shell ? pw->pw_shell : ""};
    r.num = DUMMY_PW_RETURNS;
    return r;
}

std::optional<PwRecord> libc_lookup(std::string_view value, int field) {
    struct passwd pw{};
    struct passwd* found = nullptr;
    std::vector<char> buf(16384);
    const std::string v(value);
    const int rc = field == 0 ? ::getpwnam_r(v.c_str(), &pw, buf.data(), buf.size(), &found)
                              : ::getpwuid_r(static_cast<uid_t>(id_of(v).value_or(0)), &pw, buf.data(), buf.size(), &found);
    if (rc != 0) return std::nullopt;
    return from_libc(found);
}

// _pwfunc() for the effective user as it is.
std::shared_ptr<PwRecord> _pwfunc_any(std::string_view value, int field, bool want_encrypted);

bool may_use_libc(const std::string& key) {
    return !Cache::get_cache().contains(key) && ::geteuid() != 0 && !Helpers::istied() &&
#ifdef VELMOR_HAS_NSCD_CHECK
           NSCD::Check::nscd_is_running() == 1;
#else
           false;
#endif
}

// The lookup of a name (field 0) or a user ID (field 2).
std::optional<PwRecord> lookup(std::string_view value, int field, bool want_encrypted) {
    if (!valid_value(value, field)) return std::nullopt;
    const std::string key = fmt::format("{}:{}", field, value);
    if (may_use_libc(key)) return libc_lookup(value, field);
    if (const auto rec = _pwfunc(value, field, want_encrypted)) return *rec;
    return std::nullopt;
}

}  // namespace

std::optional<uid_t> PwRecord::uid() const { return id_of(text[2]); }
std::optional<gid_t> PwRecord::gid() const { return id_of(text[3]); }

Value PwRecord::to_value() const {
    Array a;
    a.reserve(13);
    for (const auto& t : text) a.emplace_back(t);
    for (const auto n : num) a.emplace_back(static_cast<long long>(n));
    return Value(std::move(a));
}

std::optional<PwRecord> PwRecord::from_value(const Value& v) {
    if (!v.is_array() || v.as_array().size() != 13) return std::nullopt;
    const Array& a = v.as_array();
    PwRecord r;
    for (std::size_t i = 0; i < 9; ++i) {
        if (a[i].is_array() || a[i].is_object()) return std::nullopt;
        r.text[i] = a[i].is_null() ? std::string() : a[i].to_string();
    }
    for (std::size_t i = 0; i < 4; ++i) {
        const Value& f = a[9 + i];
        if (f.is_null()) continue;
        if (f.is_array() || f.is_object()) return std::nullopt;
        const std::string t = f.to_string();
        if (const auto n = detail::parse_integer(t, -1, INT64_MAX)) {
            r.num[i] = *n;
        } else {
            return std::nullopt;
        }
    }
    if (!r.uid() || !is_valid_user_name(r.name())) return std::nullopt;
    r.from_shadow = r.num[0] != -1 || r.num[1] != -1;
    return r;
}

std::string name_key(std::string_view name) { return fmt::format("0:{}", name); }
std::string uid_key(uid_t uid) { return fmt::format("2:{}", uid); }

bool is_valid_user_name(std::string_view name) {
    if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7f || c == ':' || c == '/';
    });
}

std::string passwd_file() { return Helpers::default_conf_dir() + "/passwd"; }
std::string shadow_file() { return Helpers::default_conf_dir() + "/shadow"; }
std::int64_t passwd_file_time() { return mtime_of(passwd_file()); }
std::int64_t shadow_file_time() { return mtime_of(shadow_file()); }

std::optional<PwRecord> getpwnam(std::string_view name) { return lookup(name, 0, true); }
std::optional<PwRecord> getpwuid(uid_t uid) { return lookup(std::to_string(uid), 2, true); }
std::optional<PwRecord> getpwnam_noshadow(std::string_view name) { return lookup(name, 0, false); }
std::optional<PwRecord> getpwuid_noshadow(uid_t uid) { return lookup(std::to_string(uid), 2, false); }

std::optional<uid_t> getpwnam_uid(std::string_view name) {
    if (const auto r = lookup(name, 0, false)) return r->uid();
    return std::nullopt;
}
std::optional<uid_t> getpwnam_noshadow_uid(std::string_view name) { return getpwnam_uid(name); }

std::optional<std::string> getpwuid_name(uid_t uid) {
    if (const auto r = lookup(std::to_string(uid), 2, false)) return r->name();
    return std::nullopt;
}
std::optional<std::string> getpwuid_noshadow_name(uid_t uid) { return getpwuid_name(uid); }

std::optional<std::string> getusername(std::optional<uid_t> uid) { return getpwuid_name(uid.value_or(::geteuid())); }

std::optional<std::string> gethomedir(std::optional<std::string> user) {
    const std::string arg = user.value_or(std::to_string(::geteuid()));
    auto& memo = Cache::get_homedir_cache();
    if (const auto it = memo.find(arg); it != memo.end()) return it->second;
    std::optional<PwRecord> rec = all_digits(arg) ? lookup(arg, 2, false) : lookup(arg, 0, false);
    std::optional<std::string> home;
    if (rec) home = rec->dir();
    memo.emplace(arg, home);
    return home;
}

std::shared_ptr<PwRecord> _pwfunc(std::string_view value, int field, bool want_encrypted) {
    // A process that dropped its privileges keeps what it cached as root:
    // the encrypted passwords go first, and nothing leaves this function
    // with one.
    if (::geteuid() != 0) {
        if (!Cache::is_safe()) Cache::pwmksafecache();
        auto rec = _pwfunc_any(value, field, false);
        if (rec && rec->from_shadow) return std::make_shared<PwRecord>(without_shadow(*rec));
        return rec;
    }
    return _pwfunc_any(value, field, want_encrypted);
}

namespace {

std::shared_ptr<PwRecord> _pwfunc_any(std::string_view value, int field, bool want_encrypted) {
    const std::string key = fmt::format("{}:{}", field, value);
    if (Helpers::istied()) {
        const auto entry = Helpers::tiedto()->FETCH(key);
        return entry ? entry->contents : nullptr;
    }
    const bool encrypted = want_encrypted && ::geteuid() == 0;
    std::int64_t passwd_time = 0;
    std::int64_t shadow_time = 0;
    auto& cache = Cache::get_cache();
    if (const auto it = cache.find(key); it != cache.end() && it->second && it->second->contents) {
        const auto entry = it->second;
        // A record cached without the shadow file cannot answer a lookup
        // that wants the encrypted password: read it again.
        const bool usable = !encrypted || (entry->contents->from_shadow && entry->contents->passwd() != PASSWORD_PLACEHOLDER);
        if (usable) {
            if (is_fixed_key(key)) return entry->contents;
            passwd_time = passwd_file_time();
            shadow_time = encrypted ? shadow_file_time() : 0;
            const bool stale = (encrypted && shadow_time != 0 && shadow_time != entry->hcachetime) ||
                               (passwd_time != 0 && passwd_time != entry->cachetime);
            if (!stale) return entry->contents;
            Cache::clear();
        }
    }
    auto rec = _getpwdata(value, field, passwd_time, shadow_time, encrypted);
    if (rec) _cache_pwdata(rec);
    return rec;
}

}  // namespace

std::shared_ptr<PwRecord> _getpwdata(std::string_view value, int field, std::int64_t passwd_time,
                                     std::int64_t shadow_time, bool want_encrypted) {
    if (!valid_value(value, field)) return nullptr;
    auto rec = want_encrypted ? _readshadow(value, field, passwd_time, shadow_time)
                              : _readpasswd(value, field, passwd_time, shadow_time);
    return rec ? std::make_shared<PwRecord>(std::move(*rec)) : nullptr;
}

std::optional<PwRecord> _readpasswd(std::string_view value, int field, std::int64_t passwd_time,
                                    std::int64_t shadow_time) {
    if (!valid_value(value, field)) return std::nullopt;
    if (passwd_time == 0) passwd_time = passwd_file_time();
    const auto fd = open_for_reading(passwd_file());
    if (!fd) {
        const int error = errno;
        Helpers::cluck(fmt::format("The system could not open the password file in “{}”: {}",
                                   Helpers::default_conf_dir(), errno_text(error)));
        return std::nullopt;
    }
    const auto line = Find::field_with_value_in_pw_file(fd.get(), field, value);
    if (!line) return std::nullopt;
    std::vector<std::string> f = *line;
    f.resize(std::max<std::size_t>(f.size(), 7));
    PwRecord r;
    r.text = {f[0], f[1], f[2], f[3], std::string(FILLER), std::string(FILLER), f[4], f[5], f[6]};
    r.num = {-1, -1, passwd_time, shadow_time != 0 ? shadow_time : passwd_time};
    // A damaged line never stands for a user.
    if (!r.uid() || !r.gid() || !is_valid_user_name(r.name())) return std::nullopt;
    // The line found is the first for the searched field; whether it is
    // the first for the other key too is not known without another search.
    (field == 0 ? r.answers_uid : r.answers_name) = false;
    return r;
}

std::optional<PwRecord> _readshadow(std::string_view value, int field, std::int64_t passwd_time,
                                    std::int64_t shadow_time) {
    if (passwd_time == 0) passwd_time = passwd_file_time();
    if (shadow_time == 0) shadow_time = shadow_file_time();
    auto rec = _readpasswd(value, field, passwd_time, shadow_time);
    if (!rec) return std::nullopt;
    const auto fd = open_for_reading(shadow_file());
    if (fd) {
        if (const auto s = Find::field_with_value_in_pw_file(fd.get(), 0, rec->name())) {
            std::vector<std::string> f = *s;
            f.resize(std::max<std::size_t>(f.size(), 6));
            rec->text[1] = f[1];
            rec->num = {number_or_unset(f[5]), number_or_unset(f[2]), passwd_time, shadow_time};
            rec->from_shadow = true;
            Cache::is_safe(false);
            return rec;
        }
    } else {
        const int error = errno;
        Helpers::cluck(fmt::format("The system could not open the shadow password file in “{}”: {}",
                                   Helpers::default_conf_dir(), errno_text(error)));
    }
    Helpers::cluck(fmt::format("The user “{}” has no entry in the shadow password file in “{}”.", rec->name(),
                               Helpers::default_conf_dir()));
    return rec;
}

void _cache_pwdata(const std::shared_ptr<PwRecord>& record) {
    if (!record) return;
    if (record->from_shadow && record->passwd() != PASSWORD_PLACEHOLDER) Cache::is_safe(false);
    auto entry = std::make_shared<PwEntry>(PwEntry{record->num[2], record->num[3], record, std::nullopt});
    auto& cache = Cache::get_cache();
    if (record->answers_uid && (record->text[2] != "0" || record->name() == SUPERUSER_NAME))
        cache[fmt::format("2:{}", record->text[2])] = entry;
    if (record->answers_name) cache[name_key(record->name())] = entry;
}

bool is_first_line_for(const PwRecord& record, int field) {
    const auto first = _readpasswd(field == 0 ? record.name() : record.text[2], field, 0, 0);
    if (!first) return false;
    for (const std::size_t i : {0, 2, 3, 6, 7, 8})
        if (first->text[i] != record.text[i]) return false;
    return true;
}

PwRecord without_shadow(PwRecord record) {
    record.text[1] = std::string(PASSWORD_PLACEHOLDER);
    record.num[0] = record.num[1] = -1;
    record.from_shadow = false;
    return record;
}

void init_passwdless_pwcache() {
    constexpr std::string_view module = "Velmor::PwCache::Build";
    LoadModule::load_scriptvm_module(module);
    const auto* build = LoadModule::find_entry<std::function<void()>>(module, "init_passwdless_pwcache");
    if (!build) Helpers::confess("The password-less cache builder offers no “init_passwdless_pwcache”.");
    (*build)();
}

}  // namespace Velmor::PwCache

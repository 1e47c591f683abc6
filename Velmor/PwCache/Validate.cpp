#include "Velmor/PwCache/Validate.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "Velmor/Debug.hpp"
#include "Velmor/PwCache/Cache.hpp"
#include "Velmor/PwDiskCache.hpp"
#include "Velmor/detail/Text.hpp"

namespace Velmor::PwCache::Validate {

namespace {

void log(const std::string& text) {
    if (Debug::level > 3) Debug::log_debug(Value(text));
}

}  // namespace

int validate(const std::string& key, const PwEntry& entry) {
    // An entry that does not hold a whole record is never copied in.
    if (!entry.contents) return 0;
    const std::int64_t stored_passwd = entry.cachetime;
    const std::int64_t stored_shadow = entry.hcachetime;
    const std::int64_t passwd_time = passwd_file_time();
    // Readable by the effective user, who does the reading (a set-user-ID
    // or privilege-dropped process differs from its real user).
    const std::int64_t shadow_time =
        ::faccessat(AT_FDCWD, shadow_file().c_str(), R_OK, AT_EACCESS) == 0 ? shadow_file_time() : 0;
    log("Validating the user record " + key + ": " + dump_rec(entry));
    if (stored_passwd != 0 && stored_shadow != 0 && stored_shadow == shadow_time && stored_passwd == passwd_time) {
        auto& slot = Cache::get_cache()[key];
        if (!slot || slot->cachetime != stored_passwd || slot->hcachetime != stored_shadow) {
            if (!slot) slot = std::make_shared<PwEntry>();
            slot->hcachetime = stored_shadow;
            slot->cachetime = stored_passwd;
            slot->contents = entry.contents;
        }
        log("The user record " + key + " is current.");
        return 1;
    }
    log(fmt::format("The user record {} is stale: {} shadow times {} / {}, password file times {} / {}.", key,
                    dump_rec(entry), stored_shadow, shadow_time, stored_passwd, passwd_time));
    return 0;
}

void invalidate(std::string_view kind, std::string_view value) {
    int field = 0;
    if (kind == "user" || kind == "0")
        field = 0;
    else if (kind == "uid" || kind == "2")
        field = 2;
    else
        return;
    std::string cleaned;
    for (const char c : value) cleaned += c == '/' ? std::string("%2F") : std::string(1, c);
    const std::string key = fmt::format("{}:{}", field, cleaned);
    Cache::remove_key(key);
    PwDiskCache::remove_file(key);
}

std::string dump_rec(const PwEntry& entry) {
    std::string fields;
    if (entry.contents) {
        Value list = entry.contents->to_value();
        if (!entry.contents->passwd().empty()) list.as_array()[1] = Value("(masked)");
        const auto text = [](const Value& v) { return v.to_string(); };
        fields = detail::join_mapped(list.as_array(), ",", text);
    }
    return fmt::format("[cachetime={}][contents={}][hcachetime={}]{}", entry.cachetime, fields, entry.hcachetime,
                       entry.VERSION ? "[VERSION=" + *entry.VERSION + "]" : std::string());
}

}  // namespace Velmor::PwCache::Validate

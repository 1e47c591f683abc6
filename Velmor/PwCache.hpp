// Velmor::PwCache: user lookups by name and by user ID through a
// process-wide memory cache of the password (and, for the superuser, the
// shadow) file.
//
// The files are searched directly (Velmor::PwCache::Find), not through the
// C library, and every record read is cached under its name key ("0:NAME")
// and its user-ID key ("2:UID"); a cached record is trusted while the
// files' modification times are unchanged.  In tied mode
// (Velmor::PwCache::Helpers::init, which the disk cache binds) every
// lookup goes through the bound store and nothing else.  An unprivileged
// caller may be answered by the C library while the name-service cache
// daemon runs.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Velmor/Value.hpp"

namespace Velmor::PwCache {

/// One user record, 13 fields: 0 name, 1 password field (the encrypted
/// password when the shadow file was read), 2 user ID, 3 group ID, 4 and 5
/// fillers, 6 comment, 7 home directory, 8 shell; 9 and 10 shadow fields 5
/// and 2 (-1 when not read); 11 and 12 the password and shadow files'
/// modification times when read (0 from the C library).
struct PwRecord {
    std::array<std::string, 9> text;
    std::array<std::int64_t, 4> num = {-1, -1, 0, 0};
    /// True when field 1 came from the shadow file.
    bool from_shadow = false;
    /// Whether the record is known to be the password file's first line for
    /// its name, and for its user ID: only then does that key answer with
    /// it (two names may share a user ID, and a name may stand on two
    /// lines).  A line read by one key is the first for that key only.
    bool answers_name = true;
    bool answers_uid = true;

    const std::string& name() const { return text[0]; }
    const std::string& passwd() const { return text[1]; }
    /// The user ID; none when the field is not a number.
    std::optional<uid_t> uid() const;
    std::optional<gid_t> gid() const;
    const std::string& gecos() const { return text[6]; }
    const std::string& dir() const { return text[7]; }
    const std::string& shell() const { return text[8]; }
    std::int64_t passwd_time() const { return num[2]; }
    std::int64_t shadow_time() const { return num[3]; }

    /// The 13 fields as a list: 0 to 8 as texts, 9 to 12 as numbers.
    Value to_value() const;
    /// A record from a list of 13 fields (texts or numbers; null reads as
    /// empty); none for anything else.
    static std::optional<PwRecord> from_value(const Value& v);
};

/// A cache entry: the files' times when the record was read, the record
/// (shared between the entry's two keys) and, on disk, the format version.
struct PwEntry {
    std::int64_t cachetime = 0;
    std::int64_t hcachetime = 0;
    std::shared_ptr<PwRecord> contents;
    std::optional<std::string> VERSION;
};

/// The values the C library's nine fields are completed with.
inline constexpr std::array<std::int64_t, 4> DUMMY_PW_RETURNS = {-1, -1, 0, 0};
/// The text that stands in field 1 where an encrypted password was wiped.
inline constexpr std::string_view PASSWORD_PLACEHOLDER = "*cached*";
/// The superuser's account name.
inline constexpr std::string_view SUPERUSER_NAME = "root";
/// Keys whose cached records are used without looking at the files' times.
inline constexpr std::array<std::string_view, 7> FIXED_KEYS = {"0:velmor", "0:velmorlogin", "0:mail", "0:nobody",
                                                               "0:root",   "2:0",           "2:99"};

/// The key of a name ("0:NAME") or of a user ID ("2:UID").
std::string name_key(std::string_view name);
std::string uid_key(uid_t uid);
/// True for a text that can be an account name: not empty, at most 255
/// bytes, not "." or "..", and free of ":", "/", white space and control
/// characters.  Anything else is never looked up.
bool is_valid_user_name(std::string_view name);

/// The record of a name; the encrypted password in field 1 when the caller
/// is the superuser.  None when unknown.
std::optional<PwRecord> getpwnam(std::string_view name);
/// The user ID of a name.
std::optional<uid_t> getpwnam_uid(std::string_view name);
/// The record of a user ID (the encrypted password as getpwnam).
std::optional<PwRecord> getpwuid(uid_t uid);
/// The name of a user ID.
std::optional<std::string> getpwuid_name(uid_t uid);
/// The same, never reading the shadow file.
std::optional<PwRecord> getpwnam_noshadow(std::string_view name);
std::optional<uid_t> getpwnam_noshadow_uid(std::string_view name);
std::optional<PwRecord> getpwuid_noshadow(uid_t uid);
std::optional<std::string> getpwuid_noshadow_name(uid_t uid);
/// The name of the user ID (default the effective user ID), without the
/// shadow file.
std::optional<std::string> getusername(std::optional<uid_t> uid = std::nullopt);
/// The home directory of a user ID or name (default the effective user
/// ID), remembered per argument (an unknown user too).
std::optional<std::string> gethomedir(std::optional<std::string> user = std::nullopt);

/// The record from the cache or the files (tied mode: from the bound store
/// only); field is 0 (name) or 2 (user ID).
std::shared_ptr<PwRecord> _pwfunc(std::string_view value, int field, bool want_encrypted);
/// The record read from the password files; the encrypted password only
/// when wanted.  Times of 0 are taken from the files.
std::shared_ptr<PwRecord> _getpwdata(std::string_view value, int field, std::int64_t passwd_time,
                                     std::int64_t shadow_time, bool want_encrypted);
std::optional<PwRecord> _readpasswd(std::string_view value, int field, std::int64_t passwd_time,
                                    std::int64_t shadow_time);
std::optional<PwRecord> _readshadow(std::string_view value, int field, std::int64_t passwd_time,
                                    std::int64_t shadow_time);
/// Enters the record under each key it answers for: its name key, and its
/// user-ID key unless its user ID is 0 and its name is not the
/// superuser's.  A record holding an encrypted password makes the cache
/// unsafe (Cache::is_safe).
void _cache_pwdata(const std::shared_ptr<PwRecord>& record);
/// True when the password file's first line for the record's value of the
/// field (0 name, 2 user ID) is the record's line: what the C library's
/// lookup by that key finds.
bool is_first_line_for(const PwRecord& record, int field);
/// The record with the placeholder for its password field and without the
/// shadow fields.
PwRecord without_shadow(PwRecord record);

/// The modification time of the password or shadow file; 0 when missing.
std::int64_t passwd_file_time();
std::int64_t shadow_file_time();
std::string passwd_file();
std::string shadow_file();

/// The password-less cache builder of the installation, handed the call.
void init_passwdless_pwcache();

}  // namespace Velmor::PwCache

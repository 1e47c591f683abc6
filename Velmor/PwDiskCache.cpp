#include "Velmor/PwDiskCache.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "Velmor/AdminBin/Serializer/FailOK.hpp"
#include "Velmor/Debug.hpp"
#include "Velmor/FileUtils/Write.hpp"
#include "Velmor/JSON.hpp"
#include "Velmor/PwCache/Load.hpp"
#include "Velmor/PwCache/Validate.hpp"
#include "Velmor/detail/Number.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/detail/UniqueFd.hpp"

namespace Velmor::PwDiskCache {

namespace {

using PwCache::PwEntry;

void debug_line(const std::string& text) {
    if (Debug::level > 3) std::fprintf(stderr, "%s\n", text.c_str());
}

bool owned_by_root_only(const struct stat& st) { return st.st_uid == 0 && (st.st_mode & 022) == 0; }

// The cache directory, opened when it is the superuser's own; else none.
detail::UniqueFd open_trusted_dir() {
    detail::UniqueFd dir(::open(cachedir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st{};
    if (!dir || ::fstat(dir.get(), &st) != 0 || !owned_by_root_only(st)) return {};
    return dir;
}

bool is_placeholder(const PwEntry& e) { return e.contents && e.contents->passwd() == PwCache::PASSWORD_PLACEHOLDER; }

Value to_json(const PwEntry& e) {
    Object o{{"cachetime", static_cast<long long>(e.cachetime)},
             {"hcachetime", static_cast<long long>(e.hcachetime)},
             {"contents", e.contents->to_value()}};
    if (e.VERSION) o.emplace("VERSION", *e.VERSION);
    return Value(std::move(o));
}

std::optional<std::int64_t> time_field(const Value& doc, std::string_view name) {
    const Value* v = doc.find(name);
    if (!v || v->is_array() || v->is_object() || v->is_null()) return std::nullopt;
    return detail::parse_integer(v->to_string(), 0, INT64_MAX);
}

// A record's other key: the user-ID key of a name key, and the reverse.
std::string twin_key(const std::string& key, const PwCache::PwRecord& rec) {
    return key.starts_with("0:") ? "2:" + rec.text[2] : "0:" + rec.name();
}

}  // namespace

std::optional<std::string> file_name_of(const std::string& key) {
    if (key.starts_with("0:") && PwCache::is_valid_user_name(std::string_view(key).substr(2))) return key;
    if (key.starts_with("2:") && detail::parse_integer(std::string_view(key).substr(2), 0, 4294967294)) return key;
    return std::nullopt;
}

std::shared_ptr<PwEntry> Cache::FETCH(const std::string& key) {
    // A key that names no valid user is looked up nowhere: dropping
    // characters from it could name another user.
    if (!file_name_of(key)) return nullptr;
    if (auto e = PwCache::Load::load_cached(key); e && !is_placeholder(*e)) return e;
    if (auto e = _read_pwdisk_cache(key); e && !is_placeholder(*e)) {
        PwCache::_cache_pwdata(e->contents);
        return e;
    }
    debug_line("The user record " + key + " is read from the password files.");
    auto e = PwCache::Load::load(key);
    if (e) STORE(key, *e);
    return e;
}

std::shared_ptr<PwEntry> Cache::_read_pwdisk_cache(const std::string& key) {
    const auto name = file_name_of(key);
    if (!name) return nullptr;
    const auto dir = open_trusted_dir();
    if (!dir) return nullptr;
    detail::UniqueFd fd(::openat(dir.get(), name->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st{};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || !owned_by_root_only(st)) return nullptr;
    const auto doc = AdminBin::Serializer::FailOK::LoadFile(JSON::Handle{fd.get()}, cachedir + "/" + *name);
    if (!doc || !doc->is_object()) return nullptr;
    const Value* version = doc->find("VERSION");
    const Value* contents = doc->find("contents");
    if (!version || !version->is_string() || version->as_string().empty() || version->as_string() != VERSION ||
        !contents)
        return nullptr;
    auto rec = PwCache::PwRecord::from_value(*contents);
    const auto cachetime = time_field(*doc, "cachetime");
    const auto hcachetime = time_field(*doc, "hcachetime");
    if (!rec || !cachetime || !hcachetime) return nullptr;
    // Written by the superuser with the shadow file read: the password field
    // may hold an encrypted password.
    rec->from_shadow = true;
    // The file answers for its own key; for the other key only when it is
    // that key's file too (the twin link).
    const std::string twin = twin_key(key, *rec);
    struct stat other{};
    const bool linked = file_name_of(twin) && ::fstatat(dir.get(), twin.c_str(), &other, AT_SYMLINK_NOFOLLOW) == 0 &&
                        other.st_dev == st.st_dev && other.st_ino == st.st_ino;
    (key.starts_with("0:") ? rec->answers_uid : rec->answers_name) = linked;
    auto entry = std::make_shared<PwEntry>(
        PwEntry{*cachetime, *hcachetime, std::make_shared<PwCache::PwRecord>(std::move(*rec)), VERSION});
    if (PwCache::Validate::validate(key, *entry) != 1) return nullptr;
    debug_line("The user record " + key + " comes from the disk cache.");
    return entry;
}

bool Cache::STORE(const std::string& key, PwEntry& entry) {
    if (::geteuid() != 0) return false;
    debug_line("Writing the user record " + key + " to the disk cache.");
    const auto name = file_name_of(key);
    if (!name || !entry.contents) return false;
    const PwCache::PwRecord& rec = *entry.contents;
    // A second account with user ID 0 is never cached on disk.
    if (rec.text[2] == "0" && rec.name() != PwCache::SUPERUSER_NAME) return false;
    entry.VERSION = VERSION;
    if (::mkdir(cachedir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    const auto dir = open_trusted_dir();
    if (!dir) return false;
    const std::string path = cachedir + "/" + *name;
    try {
        (void)FileUtils::Write::overwrite(path, JSON::Dump(to_json(entry)), 0600);
    } catch (const std::exception&) {
        return false;
    }
    // The record stands under the other key only when it is what that
    // key's lookup in the password file finds.
    bool& answers_twin = key.starts_with("0:") ? entry.contents->answers_uid : entry.contents->answers_name;
    if (!answers_twin) answers_twin = PwCache::is_first_line_for(rec, key.starts_with("0:") ? 2 : 0);
    if (!answers_twin) return true;
    const std::string twin = twin_key(key, rec);
    if (!file_name_of(twin)) return false;
    struct stat mine{};
    struct stat other{};
    if (::fstatat(dir.get(), name->c_str(), &mine, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (mine.st_nlink >= 2 && ::fstatat(dir.get(), twin.c_str(), &other, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(other.st_mode) && other.st_ino == mine.st_ino && other.st_dev == mine.st_dev)
        return true;
    ::unlinkat(dir.get(), twin.c_str(), 0);
    return ::linkat(dir.get(), name->c_str(), dir.get(), twin.c_str(), 0) == 0;
}

int Cache::EXISTS(const std::string& key) {
    const auto name = file_name_of(key);
    if (!name) return 0;
    const auto dir = open_trusted_dir();
    struct stat st{};
    return dir && ::fstatat(dir.get(), name->c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? 1 : 0;
}

namespace {
Cache g_instance;
}

void enable() {
    // The reader must be loaded first, or the cache would only ever be written.
    AdminBin::Serializer::FailOK::LoadModule();
    PwCache::Helpers::init(&g_instance, true);
}

void disable() { PwCache::Helpers::deinit(); }

void remove_file(const std::string& key) {
    const auto name = file_name_of(key);
    if (!name) return;
    if (const auto dir = open_trusted_dir()) ::unlinkat(dir.get(), name->c_str(), 0);
}

}  // namespace Velmor::PwDiskCache

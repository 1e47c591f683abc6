/*
 * Lists the known time zones, finds the current one and sets a new one. The list comes from the
 * first source that serves: the copy in memory, the cache file, the zone table, then a walk
 * through the compiled zone files. set() accepts only names that is_valid() finds in that list and
 * hands them to timedatectl or to the clock settings file with the local-time link, as the OS
 * module decides. get_current_timezone() works the other way, from the local-time file back to a
 * name, comparing digests when the file is a copy and not a link.
 */
#include "Velmor/Timezones.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include <fmt/format.h>
#include <nettle/sha2.h>

#include "Velmor/Debug.hpp"
#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Exception.hpp"
#include "Velmor/FileUtils/Lines.hpp"
#include "Velmor/FileUtils/Write.hpp"
#include "Velmor/LoadFile/ReadFast.hpp"
#include "Velmor/OS.hpp"
#include "Velmor/Regex.hpp"
#include "Velmor/detail/WallClock.hpp"
#include "Velmor/detail/Link.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/SafeRun/Errors.hpp"
#include "Velmor/detail/UniqueFd.hpp"
#include "Velmor/detail/Warn.hpp"
#include "Velmor/detail/Io.hpp"
#include "Velmor/detail/Replace.hpp"
#include "Velmor/detail/Text.hpp"

namespace Velmor::Timezones {

namespace {

constexpr mode_t CACHE_PERMS = 0644;
// Every compiled zone file starts with this.
constexpr std::string_view ZONE_FILE_MARKER = "TZif";
// Cut from resolved link targets as it stands; it is separate from timezonedir, so changing that
// does not change this.
constexpr std::string_view ZONEINFO_PATH = "/usr/share/zoneinfo/";

// The age of a plain file in seconds; none when it is missing or no plain file.
std::optional<long> plain_file_age(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<long>(detail::wall_seconds() - st.st_mtime);
}

// The whole file; none when it cannot be read, with the error number (0
// for a failed read) and its text.
std::optional<std::string> read_file(const std::string& path, int& error, std::string& error_text) {
    detail::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd) {
        error = errno;
        error_text = errno_text(error);
        return std::nullopt;
    }
    std::string content;
    try {
        LoadFile::ReadFast::read_all_fast(fd.get(), content);
    } catch (const PlainError& e) {
        // 0 can never equal ENOENT, so a caller that treats a missing file specially does not take
        // a failed read for one.
        error = 0;
        error_text = e.what();
        return std::nullopt;
    }
    return content;
}

// Returns an empty list for a missing, stale, irregular or unreadable cache, which tells
// gettimezones() to rebuild it. A missing file is the normal first state and gives no warning.
std::vector<std::string> read_disk_cache() {
    std::vector<std::string> names;
    ErrnoGuard keep;
    detail::UniqueFd fd(::open(timezones_cachefile.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) {
        if (errno != ENOENT)
            detail::warn(fmt::format("Failed to open the time zone cache “{}”: {}", timezones_cachefile, errno_text(errno)));
        return names;
    }
    struct stat st {};
    // Checks the opened descriptor and not the path, so the file judged here is the very one read
    // below.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || detail::wall_seconds() - st.st_mtime >= CACHE_TTL)
        return names;
    std::string content;
    try {
        LoadFile::ReadFast::read_all_fast(fd.get(), content);
    } catch (const PlainError& e) {
        detail::warn(fmt::format("Failed to read the time zone cache “{}”: {}", timezones_cachefile, e.what()));
        return names;
    }
    for (std::string& line : detail::split_lines(content))
        if (!line.empty()) names.push_back(std::move(line));
    return names;
}

// Every file under timezonedir that is a compiled zone, by its name there.
void walk_zone_files(std::vector<std::string>& names) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const std::string prefix = timezonedir + "/";
    for (fs::recursive_directory_iterator it(timezonedir, ec), end; !ec && it != end; it.increment(ec)) {
        // Kept apart from ec: an entry whose type cannot be read is skipped, while an error in ec
        // ends the whole walk.
        std::error_code type_ec;
        if (!it->is_regular_file(type_ec)) continue;
        const std::string path = it->path().string();
        if (path.rfind(prefix, 0) != 0) continue;
        if (FileUtils::Lines::has_txt_in_file(path, ZONE_FILE_MARKER)) names.push_back(path.substr(prefix.size()));
    }
    // Directory order is arbitrary; sorting makes the list the same on every run.
    std::sort(names.begin(), names.end());
}


// Points the local-time file at the zone by one rename of a new link, so
// that it never goes missing.
bool replace_localtime_link(const std::string& target) {
    // Set only when symlink() failed for a reason other than a name already taken, so that the
    // messages below can tell a failed link, a lack of free names and a failed replacement apart.
    std::string failed_link;
    const int error = detail::replace_atomically(etc_localtime, [&](const std::string& temp) {
        if (::symlink(target.c_str(), temp.c_str()) == 0) return 0;
        if (errno != EEXIST) failed_link = temp;
        return errno;
    });
    if (error == 0) return true;
    if (!failed_link.empty())
        detail::warn(fmt::format("Failed to create the link “{}”: {}", failed_link, errno_text(error)));
    else if (error == EEXIST)
        detail::warn(fmt::format("Failed to find a free temporary name beside “{}”", etc_localtime));
    else
        detail::warn(fmt::format("Failed to replace “{}”: {}", etc_localtime, errno_text(error)));
    return false;
}

}  // namespace

// Appends the third column of each matching line to the list without clearing it: "FR +4852+00220
// Europe/Paris" adds "Europe/Paris", and lines starting with "#" do not match. True means only
// that the table was read; it may still have added nothing.
bool get_timezones_from_zonetab(std::vector<std::string>& list) {
    ErrnoGuard keep;
    int error = 0;
    std::string why;
    const std::optional<std::string> table = read_file(zonetabfile, error, why);
    if (!table) {
        detail::warn(fmt::format("Failed to read the zone table “{}”: {}", zonetabfile, why));
        return false;
    }
    const Regex& line_re = Regex::cached(R"(^ [A-Z]+ \s+ [-+][-+\d]+ \s+ (\S+))", Regex::EXTENDED);
    for (const std::string& line : detail::split_lines(*table)) {
        if (const auto m = line_re.match(line)) list.push_back(m->str(1));
    }
    return true;
}

// The returned reference points into timezones_cache and is dangling after clear_caches().
const std::vector<std::string>& gettimezones() {
    if (timezones_cache) return *timezones_cache;
    std::vector<std::string> names = read_disk_cache();
    // A cached list without REQUIRED_ZONE is taken as incomplete and built anew. The same name is
    // added below if the sources lack it, so that the file written here passes this test the next
    // time.
    if (names.empty() || std::find(names.begin(), names.end(), REQUIRED_ZONE) == names.end()) {
        names.clear();
        get_timezones_from_zonetab(names);
        // Tests the list and not the return value above, so a readable table without a single
        // match also leads to the walk.
        if (names.empty()) walk_zone_files(names);
        if (std::find(names.begin(), names.end(), REQUIRED_ZONE) == names.end())
            names.emplace_back(REQUIRED_ZONE);
        if (_running_as_root()) {
            std::string content;
            for (const std::string& n : names) content += n + "\n";
            (void)FileUtils::Write::overwrite_no_exceptions(timezones_cachefile, content, CACHE_PERMS);
        }
    }
    timezones_cache = std::move(names);
    return *timezones_cache;
}

// Takes the cheapest way to an answer: the list in memory, else a search in a fresh cache file
// without loading it, else the full list. The middle way leaves timezones_cache unset, so later
// calls search the file again.
bool is_valid(std::string_view name) {
    if (timezones_cache)
        return std::find(timezones_cache->begin(), timezones_cache->end(), name) != timezones_cache->end();
    if (const auto age = plain_file_age(timezones_cachefile); age && *age <= CACHE_TTL) {
        // A zone name is one non-empty line of the cache file, so neither an empty name nor one
        // with a line break can be in it.
        if (name.empty() || name.find('\n') != std::string_view::npos) return false;
        // Quoted, since the "+" in a name such as "Etc/GMT+1" would otherwise be a quantifier;
        // anchored, so that "Europe" does not match "Europe/Paris".
        const Regex whole_line(fmt::format("^{}$", quotemeta(name)));
        return FileUtils::Lines::has_txt_in_file(timezones_cachefile, whole_line);
    }
    const auto& all = gettimezones();
    return std::find(all.begin(), all.end(), name) != all.end();
}

namespace {

// The absolute path `path` resolves to, every link followed; none when it
// leads nowhere.  The kernel resolves the whole path in one open, and names
// what it opened; realpath(3), the fallback without /proc, asks for every
// component of the path in turn.
std::optional<std::string> resolved_path(const std::string& path) {
    // O_PATH only locates the file, so no read permission on it is needed.
    if (detail::UniqueFd fd(::open(path.c_str(), O_PATH | O_CLOEXEC)); fd) {
        auto target = detail::read_link("/proc/self/fd/" + std::to_string(fd.get()));
        // Without a usable link text, as when /proc is not mounted, control falls through to
        // realpath().
        if (target && target->starts_with('/')) return target;
    } else {
        return std::nullopt;
    }
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) return std::nullopt;
    return std::string(resolved);
}

}  // namespace

// Tells a link from a plain file, since only a link carries a name. A plain file is matched by
// content, and where several zones have the same content the first in the list wins. If nothing
// can be determined, DEFAULT_ZONE is the answer.
std::string get_current_timezone(const CurrentTimezoneOptions& opts) {
    ErrnoGuard keep;
    std::string zone(DEFAULT_ZONE);
    struct stat st {};
    if (::lstat(etc_localtime.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (const auto resolved = resolved_path(etc_localtime)) {
            zone = *resolved;
            // "/usr/share/zoneinfo/Europe/Paris" is cut to "Europe/Paris". A target elsewhere has
            // no such part and is returned as its full path.
            const std::size_t at = zone.rfind(ZONEINFO_PATH);
            if (at != std::string::npos) zone.erase(0, at + ZONEINFO_PATH.size());
        }
    } else if (::stat(etc_localtime.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        const std::string mine = _hash_file(etc_localtime);
        for (const std::string& name : gettimezones()) {
            // An empty digest means the file could not be read; without this stop it would equal
            // the empty digest of an unreadable zone file and name a wrong zone.
            if (mine.empty()) break;
            const std::string path = timezonedir + "/" + name;
            struct stat zst {};
            // Only files of the same size can have the same digest.
            if (::stat(path.c_str(), &zst) != 0 || !S_ISREG(zst.st_mode) || zst.st_size != st.st_size) continue;
            if (_hash_file(path) == mine) {
                zone = name;
                break;
            }
        }
    }
    // Drops the six characters of "posix/", so "posix/Europe/Paris" becomes "Europe/Paris".
    if (opts.noposix.value_or(false) && zone.rfind("posix/", 0) == 0) zone.erase(0, 6);
    return zone;
}

std::string calculate_TZ_env() { return get_current_timezone({.noposix = true}); }

void set(std::string_view name) {
    // An unknown name is ignored without a message. Both setup functions use the name as given, in
    // a command argument, a quoted setting or a path, and rely on this check.
    if (!is_valid(name)) return;
    const std::string method = OS::setup_tz_method();
    if (method == METHOD_TIMEDATECTL) {
        _setup_clock_using_timedatectl(name);
    } else if (method == METHOD_SYSCONFIG) {
        _setup_clock_using_sysconfig(name);
    } else {
        Debug::log_die(fmt::format("Unknown method to set up the time zone: {}", method));
    }
}

void _setup_clock_using_timedatectl(std::string_view name) {
    (void)SafeRun::Errors::saferunallerrors({timedatectl, "set-timezone", std::string(name)});
}

// Rewrites the ZONE line of the clock settings, keeping the other lines, and then repoints the
// local-time link. A missing settings file is warned about but treated as empty, so it is created
// with the ZONE line.
void _setup_clock_using_sysconfig(std::string_view name) {
    ErrnoGuard keep;
    int error = 0;
    std::string why;
    std::optional<std::string> old = read_file(clock_file, error, why);
    if (!old) {
        detail::warn(fmt::format("Failed to read the clock settings “{}”: {}", clock_file, why));
        // A file that exists but cannot be read keeps its settings.
        if (error != ENOENT) return;
        old.emplace();
    }
    const std::string zone_line = fmt::format("ZONE=\"{}\"", name);
    // Anchored at the start, so "TIMEZONE=" is left alone, while "zone=" in any case is replaced.
    const Regex& zone_re = Regex::cached(R"(\AZONE=)", Regex::CASELESS);
    std::string content;
    bool replaced = false;
    for (const std::string& line : detail::split_lines(*old, detail::TrailingEmptyLines::Keep)) {
        if (zone_re.matches(line)) {
            content += zone_line;
            replaced = true;
        } else {
            content += line;
        }
        content += '\n';
    }
    if (!replaced) content += zone_line + "\n";
    // The link is changed only after the settings were written, so a failed write does not leave
    // the link pointing to a zone the settings do not name.
    if (!FileUtils::Write::overwrite_no_exceptions(clock_file, content, CACHE_PERMS)) return;
    replace_localtime_link(timezonedir + "/" + std::string(name));
}

// Takes effect when the list is next built; a list already cached is not dropped.
void set_zonetabfile(std::string path) { zonetabfile = std::move(path); }

void clear_caches() {
    ErrnoGuard keep;
    // Both copies must go: with the file left in place, the next gettimezones() would load the old
    // list again.
    timezones_cache.reset();
    ::unlink(timezones_cachefile.c_str());
}

int _running_as_root() { return ::geteuid() == 0 ? 1 : 0; }

// Gives the SHA-512 of the content as 128 hexadecimal digits, or an empty string when the file
// cannot be opened or read. An empty file still has a digest, so the empty string always means
// failure.
std::string _hash_file(const std::string& path) {
    ErrnoGuard keep;
    detail::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) return "";
    sha512_ctx ctx;
    sha512_init(&ctx);
    // Reading in pieces of 128 KiB keeps the memory use fixed whatever the size of the file.
    std::string buf(131072, '\0');
    for (;;) {
        const ssize_t n = detail::read_some(fd.get(), buf.data(), buf.size());
        if (n < 0 && errno == EINTR) detail::check_term();
        if (n < 0) return "";
        if (n == 0) break;
        sha512_update(&ctx, static_cast<std::size_t>(n), reinterpret_cast<const std::uint8_t*>(buf.data()));
    }
    std::uint8_t md[SHA512_DIGEST_SIZE];
    sha512_digest(&ctx, sizeof md, md);
    std::string hex;
    for (const std::uint8_t byte : md) hex += fmt::format("{:02x}", byte);
    return hex;
}

}  // namespace Velmor::Timezones

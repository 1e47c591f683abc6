/*
 * Builds date-time stamps and UTC offsets, either in the system's zone or in the one named by
 * `zone`. The offset is found by breaking the same time down as local and as UTC fields and
 * comparing the two; localtime2timestamp() appends it to the local fields. The public functions
 * that return a stamp or an offset first drop the caches, directly or through one another, if
 * `zone` differs from the one they were filled for. A named zone is applied by switching TZ for
 * the whole process for a moment, under g_tz_mutex.
 */
#include "Velmor/Time/Local.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <mutex>

#include <fmt/format.h>

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/detail/WallClock.hpp"
#include "Velmor/detail/Link.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/detail/Io.hpp"
#include "Velmor/detail/UniqueFd.hpp"

namespace Velmor::Time::Local {

namespace {

struct Stamp {
    std::int64_t time = -1;
    std::string delimiter{DEFAULT_DELIMITER};
    // Whether the cache is filled is read from this field and not from the -1 above, which is
    // itself a possible time.
    std::optional<std::string> stamp;  // none until the first stamp
    std::string zone;
};

Stamp g_localtimecache;
std::optional<std::string> g_server_offset_string;
std::optional<std::int64_t> g_offset_seconds;
std::optional<std::string> g_localtime_identity;
std::string g_offset_zone;  // the `zone` the cached offset belongs to

// setenv/tzset are process-wide: one breaker at a time.
std::mutex g_tz_mutex;

// Checks the name part by part, so that joined to ZONEINFO_DIR it cannot climb out through "..".
// "Europe/Paris" is read as "Europe" and "Paris"; "a//b" fails on its empty middle part.
bool valid_zone_name(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.back() == '/') return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        for (char c : part) {
            const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                            c == '_' || c == '-' || c == '+' || c == '.';
            if (!ok) return false;
        }
        start = end + 1;
    }
    return true;
}

// The compiled zone file of `zone`, checked to be one (glibc silently
// takes UTC for a TZ file it cannot read).
std::string zone_file(const std::string& name) {
    if (!valid_zone_name(name)) throw PlainError("Invalid time zone name: " + name);
    std::string path = ZONEINFO_DIR + "/" + name;
    ErrnoGuard keep;
    // O_NONBLOCK keeps the open from hanging on a FIFO of that name; the S_ISREG test then refuses
    // it before anything is read.
    const detail::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    char magic[4] = {};
    struct stat st {};
    const bool ok = fd && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) &&
                    detail::read_some(fd.get(), magic, sizeof magic) == static_cast<ssize_t>(sizeof magic) &&
                    std::string_view(magic, 4) == "TZif";
    if (!ok) throw PlainError("No compiled time zone file for " + name + " in " + ZONEINFO_DIR);
    return path;
}

// Local calendar fields of `t` in the system's zone or in `zone`.
struct tm break_local(std::int64_t t) {
    const time_t tt = static_cast<time_t>(t);
    struct tm out {};
    if (zone.empty()) {
        ::localtime_r(&tt, &out);
        return out;
    }
    // Resolved before the lock and the change of TZ, so a bad zone name throws with the
    // environment untouched.
    const std::string file = zone_file(zone);
    std::lock_guard<std::mutex> lock(g_tz_mutex);
    const char* old = std::getenv("TZ");
    // Copied, because the setenv below may invalidate the pointer that getenv returned.
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("TZ", (":" + file).c_str(), 1);
    ::tzset();
    ::localtime_r(&tt, &out);
    if (saved)
        ::setenv("TZ", saved->c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
    return out;
}

struct tm break_utc(std::int64_t t) {
    const time_t tt = static_cast<time_t>(t);
    struct tm out {};
    ::gmtime_r(&tt, &out);
    return out;
}

// The link target of the local-time file, else its modification time.
std::optional<std::string> localtime_identity() {
    ErrnoGuard keep;
    // The "link:" and "mtime:" prefixes keep the two kinds of identity apart, so replacing a link
    // by a plain file also counts as a change.
    if (const auto target = detail::read_link(ETC_LOCALTIME)) return "link:" + *target;
    struct stat st {};
    if (::stat(ETC_LOCALTIME.c_str(), &st) != 0) return std::nullopt;
    return fmt::format("mtime:{}.{}", static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec);
}

void clear_if_zone_changed() {
    if (g_offset_zone != zone) {
        // _clear_caches() leaves g_offset_zone alone, so the new zone is recorded here; otherwise
        // every later call would clear again.
        _clear_caches();
        g_offset_zone = zone;
    }
}

std::string compute_offset_string(std::optional<std::int64_t> given) {
    std::int64_t start = detail::wall_seconds();
    std::int64_t t = given.value_or(start);
    struct tm local = break_local(t);
    struct tm utc = break_utc(t);
    const std::int64_t now = detail::wall_seconds();
    if (now != start) {
        // The second turned between the two readings: read both again.
        start = now;
        if (!given) t = start;
        local = break_local(t);
        utc = break_utc(t);
    }
    // The two clocks can be on different days, at most one apart. With 00:30 on 1 January local
    // and 23:30 on 31 December UTC the years differ and dayoff is 1, so the minutes are 30 - 1410
    // + 1440 = 60 and the text is "0100". Comparing tm_yday alone would go wrong across the new
    // year.
    int dayoff = 0;
    if (local.tm_year == utc.tm_year)
        dayoff = (local.tm_yday > utc.tm_yday) - (local.tm_yday < utc.tm_yday);
    else
        dayoff = local.tm_year < utc.tm_year ? -1 : 1;
    const int minutes = (local.tm_hour * 60 + local.tm_min) - (utc.tm_hour * 60 + utc.tm_min) + 1440 * dayoff;
    // The sign belongs to the whole offset: -26 minutes is "-0026".
    const int magnitude = minutes < 0 ? -minutes : minutes;
    return fmt::format("{}{:02}{:02}", minutes < 0 ? "-" : "", magnitude / 60, magnitude % 60);
}

}  // namespace

void _clear_caches() {
    g_localtimecache = Stamp{};
    g_server_offset_string.reset();
    g_offset_seconds.reset();
    g_localtime_identity.reset();
}

std::string get_server_offset_as_offset_string(std::optional<std::int64_t> time) {
    clear_if_zone_changed();
    if (!time) {
        std::optional<std::string> identity = localtime_identity();
        // Without an identity (no link and no file to stat) the caches are kept as they are. On
        // the first call any identity differs from the empty one, so the zone is loaded then too.
        if (identity && identity != g_localtime_identity) {
            // Clearing also resets the stored identity, so the new one must be stored after it.
            _clear_caches();
            g_localtime_identity = std::move(identity);
            ::tzset();
        }
    }
    if (time) return compute_offset_string(time);
    if (!g_server_offset_string) g_server_offset_string = compute_offset_string(std::nullopt);
    return *g_server_offset_string;
}

std::int64_t get_server_offset_in_seconds() {
    // Asked for even when the seconds are cached, because this call is what drops g_offset_seconds
    // after a change of zone; testing the cache first could return a stale value.
    const std::string text = get_server_offset_as_offset_string();
    if (g_offset_seconds) return *g_offset_seconds;
    // ([-+]?[0-9]{2})([0-9]{2}); the sign comes from its own character, so
    // that "-0026" counts as west of UTC.
    std::int64_t seconds = 0;
    std::size_t i = 0;
    bool negative = false;
    // Kept apart from the digits because the hours of "-0026" are 0 and could not carry a minus
    // sign: the result is 26 * 60 = 1560, negated to -1560. "0530" gives 19800.
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    auto digit = [&](std::size_t k) { return k < text.size() && text[k] >= '0' && text[k] <= '9'; };
    if (digit(i) && digit(i + 1) && digit(i + 2) && digit(i + 3)) {
        const int hours = (text[i] - '0') * 10 + (text[i + 1] - '0');
        const int mins = (text[i + 2] - '0') * 10 + (text[i + 3] - '0');
        seconds = static_cast<std::int64_t>(hours) * 3600 + mins * 60;
        if (negative) seconds = -seconds;
    }
    g_offset_seconds = seconds;
    return seconds;
}

std::string localtime2timestamp(std::optional<std::int64_t> time, std::optional<std::string_view> delimiter) {
    clear_if_zone_changed();
    const std::string delim(delimiter.value_or(DEFAULT_DELIMITER));
    const std::int64_t t = time.value_or(static_cast<std::int64_t>(detail::wall_seconds()));
    // Calls within the same second, with the same delimiter and zone, share one stamp and skip the
    // zone work.
    if (g_localtimecache.stamp && g_localtimecache.time == t && g_localtimecache.delimiter == delim &&
        g_localtimecache.zone == zone)
        return *g_localtimecache.stamp;
    // The offset is taken for t and not for now, so a July time in Paris is given "0200" even when
    // asked for in January.
    const std::string offset = get_server_offset_as_offset_string(t);
    const struct tm f = break_local(t);
    std::string stamp = fmt::format("{:04}-{:02}-{:02}{}{:02}:{:02}:{:02} {}", f.tm_year + 1900, f.tm_mon + 1,
                                    f.tm_mday, delim, f.tm_hour, f.tm_min, f.tm_sec, offset);
    g_localtimecache = Stamp{t, delim, stamp, zone};
    return stamp;
}

}  // namespace Velmor::Time::Local

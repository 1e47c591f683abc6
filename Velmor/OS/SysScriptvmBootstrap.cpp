#include "Velmor/OS/SysScriptvmBootstrap.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Regex.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/detail/ErrorText.hpp"
#include "Velmor/detail/Io.hpp"
#include "Velmor/detail/Link.hpp"
#include "Velmor/detail/Replace.hpp"
#include "Velmor/detail/Text.hpp"
#include "Velmor/detail/UniqueFd.hpp"

namespace Velmor::OS::SysScriptvmBootstrap {

namespace {

constexpr char SEPARATOR = '|';
constexpr const char* UNDEFINED = "(undef)";

// The later of the modification and the status-change time, in ns.
std::optional<long long> last_change(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    const long long m = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    const long long c = st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec;
    return std::max(m, c);
}

// The text of a release file; none when it does not exist, a throw when it
// exists but cannot be opened.  Read in one go (no stream, whose set-up
// costs more than the file's few lines).
std::optional<std::string> read_release(const std::string& path) {
    detail::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd) {
        const int e = errno;
        if (e == ENOENT) return std::nullopt;
        throw PlainError(fmt::format("Failed to open “{}”: {}", path, detail::error_message(e)));
    }
    std::string text;
    if (detail::read_to_end(fd.get(), text).error == EINTR) detail::check_term();
    return text;
}

// The pattern \s: space, tab, line feed, vertical tab, form feed, return.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// split /\./, $text, 4
std::vector<std::string> split_version(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (parts.size() < 3) {
        const std::size_t dot = text.find('.', start);
        if (dot == std::string::npos) break;
        parts.push_back(text.substr(start, dot - start));
        start = dot + 1;
    }
    parts.push_back(text.substr(start));
    while (!parts.empty() && parts.back().empty()) parts.pop_back();
    return parts;
}

bool complete(const Record& r) {
    return !r.distro.empty() && !r.major.empty() && !r.minor.empty() && !r.build.empty();
}

// The cached record, when the link holds five non-empty values.
std::optional<Record> parse_cache(const std::string& text) {
    std::vector<std::string> f;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = text.find(SEPARATOR, start);
        f.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    if (f.size() != 5) return std::nullopt;
    Record r{f[0], f[1], f[2], f[3], f[4]};
    if (r.os.empty() || !complete(r)) return std::nullopt;
    return r;
}

bool same_release(const Record& a, const Record& b) {
    return a.distro == b.distro && a.major == b.major && a.minor == b.minor && a.build == b.build;
}

std::optional<Record> read_cache() {
    struct stat cache {};
    if (::lstat(CACHE_FILE.c_str(), &cache) != 0) return std::nullopt;
    const bool custom = detail::read_link(CACHE_FILE_CUSTOM).has_value();
    if (!custom) {
        std::optional<long long> ref = last_change(OS_RELEASE_FILE);
        if (!ref) ref = last_change(REDHAT_RELEASE_FILE);
        const long long mine = cache.st_mtim.tv_sec * 1000000000LL + cache.st_mtim.tv_nsec;
        if (ref && mine <= *ref) return std::nullopt;
    }
    const auto target = detail::read_link(CACHE_FILE);
    if (!target) return std::nullopt;
    auto record = parse_cache(*target);
    if (!record || custom) return record;
    // The times can lie (a restored backup, a clock set back): the cache
    // also has to agree with what the release file says now.
    try {
        if (auto now = read_release_files(); now && !same_release(*now, *record)) return std::nullopt;
    } catch (const PlainError&) {
        // An unreadable release file cannot contradict the cache.
    }
    return record;
}

void make_dir(const std::string& dir) {
    const mode_t old = ::umask(0);
    (void)::mkdir(dir.c_str(), 0711);
    ::umask(old);
}

// Replaces the cache link by one rename, so that a reader never finds it
// missing.  Every failure is ignored: the next root process tries again.
void write_cache(const Record& r) {
    ErrnoGuard keep;
    for (const auto& dir : CACHE_DIRS) make_dir(dir);
    const std::string target = fmt::format("{}|{}|{}|{}|{}", r.os, r.distro, r.major, r.minor, r.build);
    (void)detail::replace_atomically(CACHE_FILE, [&](const std::string& temp) {
        return ::symlink(target.c_str(), temp.c_str()) == 0 ? 0 : errno;
    });
}

}  // namespace

std::optional<Record> read_os_release(const std::string& path) {
    const auto text = read_release(path);
    if (!text) return std::nullopt;
    std::string distro, version_id, version;
    for (const std::string_view line : detail::split_lines(*text, detail::TrailingEmptyLines::Keep)) {
        // KEY = VALUE: the separator is the first "=" with the white space
        // on both sides of it.
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::size_t key_end = eq;
        while (key_end > 0 && is_space(line[key_end - 1])) --key_end;
        std::size_t value_start = eq + 1;
        while (value_start < line.size() && is_space(line[value_start])) ++value_start;
        const std::string_view key = line.substr(0, key_end);
        std::string value(line.substr(value_start));
        if (!value.empty() && value.back() == '\r') value.pop_back();
        // Anything after a white-space character that has more text after
        // it goes ("12 (bookworm)" keeps "12").
        for (std::size_t i = 0; i + 1 < value.size(); ++i) {
            if (is_space(value[i])) {
                value.resize(i);
                break;
            }
        }
        if (!value.empty() && value.back() == '"') value.pop_back();
        if (!value.empty() && value.front() == '"') value.erase(0, 1);
        if (key == "ID" && distro.empty()) distro = value;
        if (key == "VERSION_ID" && version_id.empty()) version_id = value;
        if (key == "VERSION" && version.empty()) version = value;
        if (!distro.empty() && !version_id.empty() && !version.empty()) break;
    }
    if (distro.empty()) return std::nullopt;
    Record r{std::string(PLATFORM), distro, "", "", ""};
    const auto id = split_version(version_id);
    if (id.size() > 0) r.major = id[0];
    if (id.size() > 1) r.minor = id[1];
    if (id.size() > 2) r.build = id[2];
    if (r.major.empty() || r.minor.empty() || r.build.empty()) {
        const auto text = split_version(version);
        if (r.major.empty() && !text.empty()) r.major = text[0];
        if (r.minor.empty()) r.minor = text.size() > 1 && !text[1].empty() ? text[1] : "0";
        if (r.build.empty()) r.build = text.size() > 2 && !text[2].empty() ? text[2] : "0";
    }
    return r;
}

std::optional<Record> read_redhat_release(const std::string& path) {
    const auto text = read_release(path);
    if (!text) return std::nullopt;
    std::string line(text->substr(0, std::min(text->find('\n'), text->size())));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    Record r{std::string(PLATFORM), "", "", "0", "0"};
    if (auto m = Regex::cached(R"(^(\w+))").match(line)) {
        r.distro = m->str(1);
        for (char& c : r.distro) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (r.distro == "red") r.distro = "rhel";
    }
    if (auto m = Regex::cached(R"(\b([0-9]+)\.([0-9]+)\.([0-9]+))").match(line)) {
        r.major = m->str(1);
        r.minor = m->str(2);
        r.build = m->str(3);
    } else if (auto m2 = Regex::cached(R"(\b([0-9]+)\.([0-9]+))").match(line)) {
        r.major = m2->str(1);
        r.minor = m2->str(2);
    } else if (auto m3 = Regex::cached(R"(\b([0-9]+))").match(line)) {
        r.major = m3->str(1);
    }
    return r;
}

std::optional<Record> read_release_files() {
    if (auto r = read_os_release(OS_RELEASE_FILE)) return r;
    return read_redhat_release(REDHAT_RELEASE_FILE);
}

Record get_os_info(std::string_view acknowledgement) {
    if (acknowledgement != ACKNOWLEDGEMENT) {
        throw PlainError("get_os_info is called by the operating-system facts only.");
    }
    if (auto cached = read_cache()) return *cached;
    const auto found = read_release_files();
    if (!found || !complete(*found)) {
        auto show = [](const std::string* v) { return v && !v->empty() ? *v : std::string(UNDEFINED); };
        throw PlainError(fmt::format(
            "Could not detect the operating system: distribution={} major={} minor={} build={}",
            show(found ? &found->distro : nullptr), show(found ? &found->major : nullptr),
            show(found ? &found->minor : nullptr), show(found ? &found->build : nullptr)));
    }
    if (::geteuid() == 0) write_cache(*found);
    return *found;
}

}  // namespace Velmor::OS::SysScriptvmBootstrap

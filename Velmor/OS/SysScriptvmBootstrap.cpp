#include "Velmor/OS/SysScriptvmBootstrap.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include <fmt/format.h>

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/Regex.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/detail/ErrorText.hpp"
#include "Velmor/detail/Replace.hpp"

namespace Velmor::OS::SysScriptvmBootstrap {

namespace {

constexpr char SEPARATOR = '|';
constexpr const char* UNDEFINED = "(undef)";

std::optional<std::string> read_link(const std::string& path) {
    std::string buf(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
        if (n < 0) return std::nullopt;
        if (static_cast<std::size_t>(n) < buf.size()) {
            buf.resize(static_cast<std::size_t>(n));
            return buf;
        }
        buf.resize(buf.size() * 2);
    }
}

// The later of the modification and the status-change time, in ns.
std::optional<long long> last_change(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    const long long m = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    const long long c = st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec;
    return std::max(m, c);
}

// Opens a release file; none when it does not exist, a throw when it exists
// but cannot be read.
std::optional<std::ifstream> open_release(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        const int e = errno;
        throw PlainError(fmt::format("Failed to open “{}”: {}", path, detail::error_message(e)));
    }
    return in;
}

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
    const bool custom = read_link(CACHE_FILE_CUSTOM).has_value();
    if (!custom) {
        std::optional<long long> ref = last_change(OS_RELEASE_FILE);
        if (!ref) ref = last_change(REDHAT_RELEASE_FILE);
        const long long mine = cache.st_mtim.tv_sec * 1000000000LL + cache.st_mtim.tv_nsec;
        if (ref && mine <= *ref) return std::nullopt;
    }
    const auto target = read_link(CACHE_FILE);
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
    auto in = open_release(path);
    if (!in) return std::nullopt;
    const Regex& eq = Regex::cached(R"(\s*=\s*)");
    const Regex& tail = Regex::cached(R"(\s.+)");
    std::string distro, version_id, version;
    std::string line;
    while (std::getline(*in, line)) {
        auto m = eq.match(line);
        if (!m) continue;
        const std::string key = line.substr(0, m->start);
        std::string value = line.substr(m->end);
        if (!value.empty() && value.back() == '\r') value.pop_back();
        tail.replace_first(value, "");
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
    auto in = open_release(path);
    if (!in) return std::nullopt;
    std::string line;
    std::getline(*in, line);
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

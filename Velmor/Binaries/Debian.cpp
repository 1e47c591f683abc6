#include "Velmor/Binaries/Debian.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>

#include <fmt/format.h>

#include "Velmor/Regex.hpp"
#include "Velmor/detail/Text.hpp"
#include "Velmor/detail/Runtime.hpp"

namespace Velmor::Binaries {

namespace {

bool ok(const ToolResult& r) { return r.status == 0; }

// "pkg:amd64" → "pkg".
std::string without_arch(std::string name) {
    if (const auto colon = name.find(':'); colon != std::string::npos) name.resize(colon);
    return name;
}

// The owners named by the owner search's answer lines ("pkg1, pkg2:arch:
// /path"); "diversion by" and "no path found" lines name nobody.
std::vector<std::string> owners_in(std::string_view output) {
    std::vector<std::string> owners;
    for (const auto& line : detail::split_lines(output, detail::TrailingEmptyLines::Keep)) {
        if (line.starts_with("diversion by ") || line.starts_with("dpkg-query: ")) continue;
        const std::size_t sep = line.find(": ");
        if (sep == std::string::npos) continue;
        std::string_view list(line.data(), sep);
        std::size_t start = 0;
        while (start <= list.size()) {
            std::size_t comma = list.find(", ", start);
            if (comma == std::string_view::npos) comma = list.size();
            if (comma > start) owners.push_back(without_arch(std::string(list.substr(start, comma - start))));
            start = comma + 2;
        }
    }
    return owners;
}

}  // namespace

void Debian::_setenv() const {
    Cmd::_setenv();
    ::setenv("DEBIAN_FRONTEND", "noninteractive", 1);
    ::setenv("DEBIAN_PRIORITY", "critical", 1);
}

std::string Debian::escape_pattern(std::string_view path) {
    std::string out;
    for (const char c : path) {
        if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

bool Debian::Dpkg::needs_lock(const std::vector<std::string>& args) const {
    static const std::set<std::string_view> changing = {"-i", "--install", "-r", "--remove", "-P", "--purge",
                                                        "--configure", "--unpack"};
    return std::any_of(args.begin(), args.end(), [](const std::string& a) { return changing.contains(a); });
}

std::optional<std::string> Debian::Dpkg::what_owns(std::string_view path) {
    if (path.empty() || path.front() != '/') return std::nullopt;
    ToolResult r = cmd({"-S", "--", escape_pattern(path)});
    if (!ok(r) && !path.starts_with("/usr/local/velmor") && path.starts_with("/usr/")) {
        // Files of merged /usr are recorded under their old place.
        r = cmd({"-S", "--", escape_pattern(std::string(path.substr(4)))});
    }
    if (!ok(r)) return std::nullopt;
    const auto owners = owners_in(r.output);
    if (owners.empty()) return std::nullopt;
    return owners.front();
}

std::optional<std::vector<std::string>> Debian::Dpkg::what_owns_files_no_errors(const std::vector<std::string>& paths) {
    std::vector<std::string> args{"-S", "--"};
    for (const auto& p : paths)
        if (!p.empty() && p.front() == '/') args.push_back(escape_pattern(p));
    if (args.size() == 2) return std::nullopt;
    const ToolResult r = cmd(args);
    std::set<std::string> owners;
    for (auto& o : owners_in(r.output)) owners.insert(std::move(o));
    if (owners.empty()) return std::nullopt;
    return std::vector<std::string>(owners.begin(), owners.end());
}

InstalledPackage Debian::Dpkg::_parse_attributes(std::string_view three) {
    if (three.size() != 3) throw PlainError("A package status needs exactly three letters.");
    InstalledPackage p;
    p.desired = std::string(1, three[0]);
    p.state = std::string(1, three[1]);
    p.error = std::isspace(static_cast<unsigned char>(three[2])) ? "none" : std::string(1, three[2]);
    return p;
}

std::map<std::string, InstalledPackage> Debian::Dpkg::installed_packages() {
    const ToolResult r = cmd({"-l", "--no-pager"});
    if (!ok(r))
        throw PlainError(fmt::format("The package listing failed with exit code {} ({}): {}", r.status >> 8, bin(),
                                     r.output));
    std::map<std::string, InstalledPackage> out;
    bool body = false;
    for (const auto& line : detail::split_lines(r.output, detail::TrailingEmptyLines::Keep)) {
        if (!body) {
            body = line.starts_with("+++-=====");
            continue;
        }
        if (line.size() < 3) continue;
        const auto f = detail::split_fields(std::string_view(line).substr(3), 4);
        if (f.empty()) continue;
        InstalledPackage p = _parse_attributes(std::string_view(line).substr(0, 3));
        if (f.size() > 1) p.version_release = f[1];
        if (f.size() > 2) p.architecture = f[2];
        if (f.size() > 3) p.description = f[3];
        out[f[0]] = std::move(p);
    }
    return out;
}

std::optional<std::string> Debian::Dpkg::whatprovides(std::string_view path) {
    if (path.empty() || path.front() != '/') return std::nullopt;
    const ToolResult r = cmd({"-S", "--", escape_pattern(path)});
    if (!ok(r)) return std::nullopt;
    const auto owners = owners_in(r.output);
    if (owners.empty()) return std::nullopt;
    return owners.front();
}

std::string Debian::DpkgQuery::_get_format_string() const {
    return with_arch_suffix() ? "${Package} ${Version}.${Architecture} ${db:Status-Abbrev}\n"
                              : "${Package} ${Version} ${db:Status-Abbrev}\n";
}

std::map<std::string, std::string> Debian::DpkgQuery::query(const std::vector<std::string>& filter) {
    std::vector<std::string> args{"-W", "-f=" + _get_format_string(), "--"};
    for (const auto& f : filter)
        if (is_operand(f)) args.push_back(f);
    return _format_query_response(cmd(args));
}

std::map<std::string, std::string> Debian::DpkgQuery::_format_query_response(const ToolResult& r) {
    std::map<std::string, std::string> out;
    for (auto line : detail::split_lines(r.output, detail::TrailingEmptyLines::Keep)) {
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
        if (line.find("no packages found") != std::string::npos || line.find("not installed") != std::string::npos ||
            line.starts_with("dpkg-query:") || !line.ends_with("ii"))
            continue;
        const auto f = detail::split_fields(line, 3);
        if (f.size() >= 2) out[f[0]] = f[1];
    }
    return out;
}

bool Debian::AptCache::needs_lock(const std::vector<std::string>& args) const {
    return std::find(args.begin(), args.end(), "gencaches") != args.end();
}

std::optional<std::vector<Object>> Debian::AptCache::_show(bool candidate_only, const std::vector<std::string>& packages) {
    std::vector<std::string> args{"show"};
    if (candidate_only) args.emplace_back("--no-all-versions");
    args.emplace_back("--");
    for (const auto& p : packages)
        if (is_operand(p)) args.push_back(p);
    const ToolResult r = cmd(args);
    if (!ok(r)) return std::nullopt;
    std::vector<std::string> records;
    std::size_t start = 0;
    while (start < r.output.size()) {
        std::size_t end = r.output.find("\n\n", start);
        if (end == std::string::npos) end = r.output.size();
        records.push_back(r.output.substr(start, end - start));
        start = end + 2;
    }
    if (!records.empty() && records.back().find("N: ") != std::string::npos) records.pop_back();
    std::vector<Object> out;
    for (const auto& rec : records) {
        Object fieldsmap;
        std::string key;
        for (const auto& line : detail::split_lines(rec, detail::TrailingEmptyLines::Keep)) {
            if (!key.empty() && line.starts_with(" ")) {
                // A continuation line belongs to the field above it.
                std::string& v = fieldsmap[key].as_string();
                v += "\n" + line;
                continue;
            }
            const std::size_t sep = line.find(": ");
            if (sep == std::string::npos) continue;
            key = line.substr(0, sep);
            std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
            fieldsmap[key] = Value(line.substr(sep + 2));
        }
        if (!fieldsmap.empty()) out.push_back(std::move(fieldsmap));
    }
    return out;
}

std::optional<Object> Debian::AptCache::show(std::string_view package) {
    const auto records = _show(true, {std::string(package)});
    if (!records || records->empty()) return std::nullopt;
    return records->front();
}

std::vector<Object> Debian::AptCache::show_all_versions(const std::vector<std::string>& packages) {
    return _show(false, packages).value_or(std::vector<Object>{});
}

}  // namespace Velmor::Binaries

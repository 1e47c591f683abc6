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

// One answer line of the owner search: "pkg1, pkg2:arch: /path".  Lines
// of diversions ("diversion by pkg from: /path", "local diversion to:
// /path") and the tool's own messages name nobody.
struct OwnerLine {
    std::vector<std::string> owners;
    std::string path;
};

std::optional<OwnerLine> owner_line(std::string_view line) {
    if (line.starts_with("diversion by ") || line.starts_with("local diversion ") || line.starts_with("dpkg-query: ") ||
        line.starts_with("dpkg: "))
        return std::nullopt;
    const std::size_t sep = line.find(": ");
    if (sep == std::string_view::npos || sep == 0) return std::nullopt;
    OwnerLine out;
    out.path = std::string(line.substr(sep + 2));
    for (auto& name : detail::split_on(line.substr(0, sep), ", "))
        if (!name.empty()) out.owners.push_back(without_arch(std::move(name)));
    if (out.owners.empty()) return std::nullopt;
    return out;
}

std::vector<OwnerLine> owner_lines(std::string_view output) {
    std::vector<OwnerLine> out;
    for (const auto& line : detail::split_lines(output))
        if (auto o = owner_line(line)) out.push_back(std::move(*o));
    return out;
}

// A path the owner search can be asked about: absolute, and one line (a
// line end would let a file name fake an answer line).
bool askable(std::string_view path) {
    return !path.empty() && path.front() == '/' && path.find('\n') == std::string_view::npos;
}

// Files of merged /usr are recorded under their old place; the product's
// own tree never is.
std::optional<std::string> old_place(std::string_view path) {
    if (path.starts_with("/usr/local/velmor") || !path.starts_with("/usr/")) return std::nullopt;
    return std::string(path.substr(4));
}

}  // namespace

Cmd::EnvList Debian::_setenv() const {
    EnvList env = Cmd::_setenv();
    env.emplace_back("DEBIAN_FRONTEND", "noninteractive");
    env.emplace_back("DEBIAN_PRIORITY", "critical");
    return env;
}

bool Debian::is_package_name(std::string_view text) {
    const std::size_t colon = text.find(':');
    const std::string_view name = text.substr(0, colon);
    const auto name_char = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    };
    if (name.size() < 2 || !std::isalnum(static_cast<unsigned char>(name.front())) ||
        !std::all_of(name.begin(), name.end(), name_char))
        return false;
    if (colon == std::string_view::npos) return true;
    const std::string_view arch = text.substr(colon + 1);
    return !arch.empty() && std::all_of(arch.begin(), arch.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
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
    static const std::set<std::string_view> changing = {
        "-i", "--install", "-r", "--remove", "-P", "--purge", "--configure", "--unpack", "--triggers-only",
        "-A", "--record-avail", "--set-selections", "--clear-selections", "--update-avail", "--merge-avail",
        "--clear-avail", "--forget-old-unavail", "--add-architecture", "--remove-architecture"};
    // Any action among the options counts, wherever it stands (after
    // "--" come operands only); a cluster of short options counts when it
    // holds a changing letter.
    for (const auto& a : args) {
        if (a == "--") break;
        if (changing.contains(a)) return true;
        if (a.size() > 2 && a[0] == '-' && a[1] != '-' && a.find_first_of("irPA") != std::string::npos) return true;
    }
    return false;
}

std::vector<std::string> Debian::Dpkg::what_owns_all(std::string_view path) {
    if (!askable(path)) return {};
    ToolResult r = cmd({"-S", "--", escape_pattern(path)});
    // A search that names only diversions found no owner either.
    auto lines = ok(r) ? owner_lines(r.output) : std::vector<OwnerLine>{};
    if (lines.empty()) {
        const auto old = old_place(path);
        if (!old) return {};
        r = cmd({"-S", "--", escape_pattern(*old)});
        if (!ok(r)) return {};
        lines = owner_lines(r.output);
    }
    // One path asked: its answer is the first answer line.
    if (lines.empty()) return {};
    return std::move(lines.front().owners);
}

std::optional<std::string> Debian::Dpkg::what_owns(std::string_view path) {
    auto owners = what_owns_all(path);
    if (owners.empty()) return std::nullopt;
    return std::move(owners.front());
}

std::optional<std::vector<std::string>> Debian::Dpkg::what_owns_files_no_errors(const std::vector<std::string>& paths) {
    std::vector<std::string> asked;
    for (const auto& p : paths)
        if (askable(p)) asked.push_back(p);
    if (asked.empty()) return std::nullopt;
    const auto search = [this](const std::vector<std::string>& list) {
        std::vector<std::string> args{"-S", "--"};
        for (const auto& p : list) args.push_back(escape_pattern(p));
        return owner_lines(cmd(args).output);
    };
    std::set<std::string> owners, answered;
    for (auto& line : search(asked)) {
        answered.insert(line.path);
        owners.insert(line.owners.begin(), line.owners.end());
    }
    // As what_owns: a merged-/usr path is asked again in its old place.
    std::vector<std::string> again;
    for (const auto& p : asked)
        if (!answered.contains(p))
            if (auto old = old_place(p)) again.push_back(std::move(*old));
    if (!again.empty())
        for (auto& line : search(again)) owners.insert(line.owners.begin(), line.owners.end());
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
        throw PlainError(fmt::format("The package listing failed ({}; {}): {}", status_text(r.status), bin(), r.output));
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
    if (!askable(path)) return std::nullopt;
    const ToolResult r = cmd({"-S", "--", escape_pattern(path)});
    if (!ok(r)) return std::nullopt;
    const auto lines = owner_lines(r.output);
    if (lines.empty()) return std::nullopt;
    return detail::join_mapped(lines.front().owners, ", ", [](const std::string& o) { return o; });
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
    const auto operands = std::find(args.begin(), args.end(), "--");
    return std::find(args.begin(), operands, "gencaches") != operands;
}

std::optional<std::vector<Object>> Debian::AptCache::_show(bool candidate_only, const std::vector<std::string>& packages) {
    std::vector<std::string> args{"show"};
    if (candidate_only) args.emplace_back("--no-all-versions");
    args.emplace_back("--");
    std::set<std::string, std::less<>> wanted;
    for (const auto& p : packages)
        if (is_package_name(p)) {
            args.push_back(p);
            wanted.insert(p.substr(0, p.find(':')));
        }
    if (wanted.empty()) return std::nullopt;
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
    std::vector<Object> out;
    for (const auto& rec : records) {
        Object fieldsmap;
        std::string key;
        for (const auto& line : detail::split_lines(rec, detail::TrailingEmptyLines::Keep)) {
            // The tool's notices ("N: There is 1 additional record.") are
            // lines of their own, never inside a field.
            if (line.starts_with("N: ")) {
                key.clear();
                continue;
            }
            if (!key.empty() && line.starts_with(" ")) {
                // A continuation line belongs to the field above it.
                std::string& v = fieldsmap[key].as_string();
                v += "\n" + line;
                continue;
            }
            // "Key: value", or "Key:" when the value starts on the next line.
            std::size_t sep = line.find(": ");
            if (sep == std::string::npos && line.ends_with(":") && line.find(' ') == std::string::npos)
                sep = line.size() - 1;
            if (sep == std::string::npos || sep == 0) continue;
            key = line.substr(0, sep);
            std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
            fieldsmap[key] = Value(sep + 2 <= line.size() ? line.substr(sep + 2) : std::string());
        }
        const auto package = fieldsmap.find("package");
        if (package != fieldsmap.end() && package->second.is_string() && wanted.contains(package->second.as_string()))
            out.push_back(std::move(fieldsmap));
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

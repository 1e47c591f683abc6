#include "Velmor/Pkgr/Apt.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "Velmor/Binaries/Gpg.hpp"
#include "Velmor/Exception.hpp"
#include "Velmor/Local.hpp"
#include "Velmor/Regex.hpp"
#include "Velmor/detail/Text.hpp"
#include "Velmor/Slurper.hpp"
#include "Velmor/detail/Runtime.hpp"

namespace Velmor::Pkgr {

namespace {

bool ok(const Binaries::ToolResult& r) { return r.status == 0; }

// Only operands that no tool can take for an option.
std::vector<std::string> operands(const std::vector<std::string>& in) {
    std::vector<std::string> out;
    for (const auto& s : in)
        if (Binaries::Debian::is_operand(s)) out.push_back(s);
    return out;
}

}  // namespace

Binaries::Debian::Dpkg& Apt::binary_dpkg() {
    if (!dpkg_) dpkg_ = std::make_unique<Binaries::Debian::Dpkg>();
    return *dpkg_;
}
Binaries::Debian::DpkgQuery& Apt::binary_dpkg_query() {
    if (!dpkg_query_) dpkg_query_ = std::make_unique<Binaries::Debian::DpkgQuery>();
    return *dpkg_query_;
}
Binaries::Debian::AptCache& Apt::binary_apt_cache() {
    if (!apt_cache_) apt_cache_ = std::make_unique<Binaries::Debian::AptCache>();
    return *apt_cache_;
}

int Apt::is_installed(std::string_view package) {
    if (!Binaries::Debian::is_operand(package)) return 0;
    const auto r = binary_dpkg_query().cmd(
        {"-W", "-f=${db:Status-Status}", "--", Binaries::Debian::escape_pattern(package)});
    return ok(r) && r.output.starts_with("installed") ? 1 : 0;
}

VersionMap Apt::installed_packages(const std::vector<std::string>& filter) {
    std::vector<std::string> args{"-W", "-f=${db:Status-Abbrev} ${Package} ${Version} ${Architecture}\n", "--"};
    for (auto& f : operands(filter)) args.push_back(std::move(f));
    const auto r = binary_dpkg_query().cmd(args);
    VersionMap out;
    if (r.status < 0) return out;
    for (const auto& line : detail::split_lines(r.output, detail::TrailingEmptyLines::Keep)) {
        if (!line.starts_with("ii")) continue;
        const auto f = detail::split_fields(line, 5);
        if (f.size() < 3) continue;
        out[f[1]] = with_arch_suffix && f.size() > 3 ? f[2] + "." + f[3] : f[2];
    }
    return out;
}

VersionMap Apt::get_version_for_packages(const std::vector<std::string>& packages) {
    // No filter would list every package: a request for none is answered
    // empty.  Names are names, not patterns.
    std::vector<std::string> names;
    for (const auto& p : operands(packages)) names.push_back(Binaries::Debian::escape_pattern(p));
    if (names.empty()) return {};
    return installed_packages(names);
}

VersionMap Apt::get_version_with_arch_suffix(const std::vector<std::string>& packages) {
    Local arch(with_arch_suffix, true);
    return get_version_for_packages(packages);
}

VersionMap Apt::query(const std::vector<std::string>& filter) { return binary_dpkg_query().query(filter); }

std::optional<RuleMap> Apt::get_package_requires(std::string_view package) {
    // The package's own record only: the tool also answers for the names
    // its patterns match.
    const auto records = binary_apt_cache()._show(true, {std::string(package)});
    if (!records || records->empty()) return std::nullopt;
    RuleMap out;
    std::string depends;
    if (const auto it = records->front().find("depends"); it != records->front().end() && it->second.is_string())
        depends = it->second.as_string();
    depends.erase(0, depends.find_first_not_of(" \t"));
    if (depends.empty()) return out;
    for (const auto& item : detail::split_on(depends, ", ")) {
        if (item.empty() || item.front() == '<') continue;
        std::string name = item;
        std::optional<std::string> rule;
        if (item.find(" (", 1) != std::string::npos) {
            const std::size_t sp = item.find_first_of(" \t");
            name = item.substr(0, sp);
            std::string r2 = item.substr(sp);
            r2.erase(0, r2.find_first_not_of(" \t("));
            while (!r2.empty() && (r2.back() == ')' || std::isspace(static_cast<unsigned char>(r2.back())))) r2.pop_back();
            rule = r2;
        }
        if (name == package) continue;
        out[name] = rule;
    }
    return out;
}

RuleMap Apt::get_packages_dependencies(const std::vector<std::string>& packages) {
    std::vector<std::string> args{"-W", "-f=${Depends}\n", "--"};
    const auto names = operands(packages);
    if (names.empty()) return {};
    for (const auto& n : names) args.push_back(Binaries::Debian::escape_pattern(n));
    const auto r = binary_dpkg_query().cmd(args);
    RuleMap out;
    if (!ok(r)) return out;
    static const Regex& item_re = Regex::cached(R"(^(.+)\s+\(([^)]+)\))");
    for (const auto& line : detail::split_lines(r.output, detail::TrailingEmptyLines::Keep)) {
        static const Regex& comma = Regex::cached(R"(\s*,\s*)");
        std::size_t start = 0;
        std::vector<std::string> items;
        while (start <= line.size()) {
            const auto m = comma.match(line, start);
            if (!m) {
                items.push_back(line.substr(start));
                break;
            }
            items.push_back(line.substr(start, m->start - start));
            start = m->end;
        }
        for (const auto& item : items) {
            if (item.empty()) continue;
            if (const auto m = item_re.match(item))
                out[m->str(1)] = m->str(2);
            else
                out[item] = std::nullopt;
        }
    }
    return out;
}

std::vector<std::string> Apt::list_files_from_package_path(std::string_view path) {
    const auto r = binary_dpkg().cmd({"-c", "--", std::string(path)});
    std::vector<std::string> files;
    if (!ok(r)) return files;
    for (const auto& line : detail::split_lines(r.output, detail::TrailingEmptyLines::Keep)) {
        const auto f = detail::split_fields(line, 6);
        if (f.size() < 6) continue;
        std::string file = f[5];
        // A link's line goes on with its target: "./a -> b", "./a link to b".
        if (f[0].starts_with("l")) {
            if (const auto arrow = file.rfind(" -> "); arrow != std::string::npos) file.resize(arrow);
        } else if (f[0].starts_with("h")) {
            if (const auto to = file.rfind(" link to "); to != std::string::npos) file.resize(to);
        }
        if (file.starts_with(".")) file.erase(0, 1);
        if (file.empty() || file.ends_with("/")) continue;
        files.push_back(std::move(file));
    }
    return files;
}

std::vector<std::string> Apt::list_files_from_installed_package(std::string_view package) {
    if (!Binaries::Debian::is_operand(package)) return {};
    const auto r = binary_dpkg().cmd({"-L", "--", std::string(package)});
    if (!ok(r)) return {};
    return detail::split_lines(r.output, detail::TrailingEmptyLines::Keep);
}

VersionMap Apt::what_owns(const std::vector<std::string>& paths) {
    VersionMap out;
    for (const auto& p : paths) {
        // A file shared by several packages belongs to each of them.
        const auto owners = binary_dpkg().what_owns_all(p);
        if (owners.empty()) throw PlainError("No package owns the file “" + p + "”.");
        for (const auto& owner : owners)
            if (!out.contains(owner)) out[owner] = get_package_version(owner).value_or("0");
    }
    return out;
}

VersionMap Apt::what_owns_no_errors(const std::vector<std::string>& paths) {
    VersionMap out;
    const auto owners = binary_dpkg().what_owns_files_no_errors(paths);
    if (!owners) return out;
    for (const auto& o : *owners) out[o] = get_package_version(o).value_or("0");
    return out;
}

std::optional<std::string> Apt::what_provides(std::string_view what) {
    if (what.empty()) return std::nullopt;
    if (const auto it = provides_cache_.find(std::string(what)); it != provides_cache_.end()) return it->second;
    if (what.find('/') != std::string_view::npos) {
        auto owners = binary_dpkg().whatprovides(what);
        if (owners) owners->resize(std::min(owners->size(), owners->find(", ")));
        return owners;
    }
    if (is_installed(what)) return std::string(what);
    if (parsed_) return std::nullopt;
    const auto r = binary_dpkg_query().cmd(
        {"-W", "-f=Package: ${Package}\nStatus: ${db:Status-Status}\nProvides: ${Provides}\n"});
    if (!ok(r)) return std::nullopt;
    static const Regex& pkg = Regex::cached(R"(^Package:\s+([\.\-\+a-z0-9]+))");
    static const Regex& prov = Regex::cached(R"(^Provides:\s+(\S.+))");
    static const Regex& cap = Regex::cached(R"(^([\.\-\+a-z0-9]+)\b)");
    std::string current;
    bool installed = false;
    for (const auto& line : detail::split_lines(r.output, detail::TrailingEmptyLines::Keep)) {
        if (const auto m = pkg.match(line)) {
            current = m->str(1);
            installed = false;
        } else if (line.starts_with("Status: ")) {
            // A removed package whose configuration stayed provides nothing.
            installed = line == "Status: installed";
        } else if (const auto p = installed ? prov.match(line) : std::nullopt) {
            for (const auto& item : detail::split_on(p->str(1), ", "))
                if (const auto c = cap.match(item)) provides_cache_[c->str(1)] = current;
        }
    }
    parsed_ = true;
    if (const auto it = provides_cache_.find(std::string(what)); it != provides_cache_.end()) return it->second;
    return std::nullopt;
}

int Apt::is_capability_available(std::optional<std::string_view> what) {
    if (!what) return 0;
    return what_provides(*what) ? 1 : 0;
}

std::vector<Object> Apt::what_provides_with_details(std::string_view what) {
    std::vector<Object> out;
    const std::string names = binary_dpkg().whatprovides(what).value_or("");
    for (const auto& n : detail::split_on(names, ", "))
        if (!n.empty())
            if (auto rec = binary_apt_cache().show(n)) out.push_back(std::move(*rec));
    return out;
}

std::map<std::string, std::string> Apt::get_package_scripts(const std::vector<std::string>& packages) {
    std::map<std::string, std::string> out;
    std::vector<std::string> names;
    try {
        names = Slurper::read_dir(INFO_DIR);
    } catch (const Exception& e) {
        // No database, no scripts; a database that cannot be read is a
        // failure, not an answer.
        if (e.error() == ENOENT) return out;
        throw;
    }
    std::sort(names.begin(), names.end());
    static const Regex& skip = Regex::cached(R"(\.(?:md5sums|list|conffiles|shlibs|triggers)$)");
    static const Regex& split = Regex::cached(R"((^.+)\.([a-z]+)$)");
    for (const auto& n : names) {
        if (skip.match(n)) continue;
        const auto m = split.match(n);
        if (!m) continue;
        std::string package = m->str(1);
        if (const auto colon = package.find(':'); colon != std::string::npos) package.resize(colon);
        if (std::find(packages.begin(), packages.end(), package) == packages.end()) continue;
        std::string content;
        try {
            content = Slurper::read(INFO_DIR + "/" + n);
        } catch (const Exception&) {
            continue;  // a script that cannot be read is left out
        }
        if (content.find_first_not_of(" \t\r\n") == std::string::npos) continue;
        auto [it, fresh] = out.try_emplace(package, "");
        it->second += "# " + m->str(2) + "\n" + content;
        (void)fresh;
    }
    return out;
}

bool Apt::package_file_is_signed_by_velmor(std::string_view path) {
    struct stat st{};
    if (!path.ends_with(".deb") || ::stat(std::string(path).c_str(), &st) != 0) return false;
    return Binaries::Gpg().is_file_signed_by_velmor(path);
}

int Apt::verify_package(std::string_view package, std::optional<std::string>) {
    // 1: not installed or not intact; 0: clean.
    if (!Binaries::Debian::is_operand(package)) return 1;
    const auto r = binary_dpkg().cmd({"-V", "--", std::string(package)});
    // A check that failed, was killed or timed out proves nothing: never clean.
    if (r.status != 0) return 1;
    return r.output.empty() ? 0 : 1;
}

std::pair<int, std::string> Apt::verify_package_manager_can_install_packages(Logger*) {
    return {1, "The package manager can install packages."};
}

std::vector<std::string> Apt::installed_velmor_obsoletes() {
    throw PlainError("Obsolete packages are not listed on this system.");
}

void Apt::install_or_upgrade_from_file(const std::vector<std::string>& files) {
    std::vector<std::string> args{"--install", "--"};
    args.insert(args.end(), files.begin(), files.end());
    (void)binary_dpkg().run_or_die(args);
}

std::string Apt::remove_packages_nodeps(const std::vector<std::string>& packages) {
    const auto names = operands(packages);
    if (names.empty()) return "No package to remove.";
    std::vector<std::string> args{"--ignore-depends=" + detail::join_mapped(names, ",", [](const std::string& n) { return n; }),
                                  "--remove", "--"};
    args.insert(args.end(), names.begin(), names.end());
    const auto r = binary_dpkg().cmd(args);
    return r.output.empty() ? "(no output)" : r.output;
}

int Apt::add_repo_keys(const std::vector<std::string>&) {
    throw PlainError("Repository keys are not imported this way on this system.");
}

detail::UniqueFd Apt::lock_for_external_install(Logger* logger) {
    return binary_dpkg().get_lock_for_cmd(logger, {"--install", "--"});
}

}  // namespace Velmor::Pkgr

/*
 * Locates database programs by name and reports absence as an empty optional. Most finders are
 * one-line calls of _find_bin on the default search path; the MySQL daemon has its own directory
 * list. The PostgreSQL server is looked up in two stages, the second ranking version-named
 * directories with version_of.
 */
#include "Velmor/DbUtils.hpp"

#include <algorithm>
#include <filesystem>

#include "Velmor/FindBin.hpp"

namespace Velmor::DbUtils {

std::optional<std::string> _find_bin(std::string_view name, const std::vector<std::string>& dirs) {
    try {
        return FindBin::findbin(name, {.path = dirs});
    } catch (const std::exception&) {
        // Any standard exception counts as not found, so callers test the optional and need no
        // handler.
        return std::nullopt;
    }
}

std::optional<std::string> find_mysql() { return _find_bin("mysql"); }
std::optional<std::string> find_mysql_config() { return _find_bin("mysql_config"); }
std::optional<std::string> find_mysqladmin() { return _find_bin("mysqladmin"); }
std::optional<std::string> find_mysqlcheck() { return _find_bin("mysqlcheck"); }
std::optional<std::string> find_mysqldump() { return _find_bin("mysqldump"); }
std::optional<std::string> find_mysql_fix_privilege_tables() { return _find_bin("mysql_fix_privilege_tables"); }
std::optional<std::string> find_mysql_upgrade() { return _find_bin("mysql_upgrade"); }
std::optional<std::string> find_mysql_install_db() { return _find_bin("mysql_install_db"); }
std::optional<std::string> find_mysqld() { return _find_bin("mysqld", MYSQLD_DIRS); }
std::optional<std::string> find_pg_dump() { return _find_bin("pg_dump"); }
std::optional<std::string> find_pg_restore() { return _find_bin("pg_restore"); }
std::optional<std::string> find_psql() { return _find_bin("psql"); }
std::optional<std::string> find_createdb() { return _find_bin("createdb"); }
std::optional<std::string> find_pg_ctl() { return _find_bin("pg_ctl"); }
std::optional<std::string> find_createuser() { return _find_bin("createuser"); }
std::optional<std::string> find_dropdb() { return _find_bin("dropdb"); }
std::optional<std::string> find_dropuser() { return _find_bin("dropuser"); }

namespace {

// "9.6" → {9, 6}; none for a name that is no version.
std::optional<std::vector<unsigned long>> version_of(const std::string& name) {
    std::vector<unsigned long> parts;
    std::size_t at = 0;
    while (true) {
        // Without a further dot, find gives npos, and the clamp to size() marks the last part.
        const std::size_t dot = std::min(name.find('.', at), name.size());
        const std::string part = name.substr(at, dot - at);
        // Nine digits are at most 999999999, which fits unsigned long even at 32 bits, so stoul
        // cannot overflow. The empty check rejects "9." and "9..6".
        if (part.empty() || part.size() > 9 || !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        parts.push_back(std::stoul(part));
        if (dot == name.size()) return parts;
        at = dot + 1;
    }
}

}  // namespace

std::optional<std::string> find_postmaster() {
    if (auto found = _find_bin("postgres")) return found;
    // Debian installs the server per major version, outside the default
    // path: the newest version's bin directory first (15 after 9.6).
    std::vector<std::pair<std::vector<unsigned long>, std::string>> versions;
    std::error_code ec;
    // A directory that is absent sets ec and gives an end iterator, so the loop body does not run.
    for (const auto& e : std::filesystem::directory_iterator(POSTGRES_LIB_DIR, ec))
        if (auto v = version_of(e.path().filename().string())) versions.emplace_back(std::move(*v), e.path().string() + "/bin");
    // Compares numbers, not text: {15} precedes {9, 6}, and {9, 6} precedes {9}, whereas as text
    // 9.6 would come before 15.
    std::sort(versions.begin(), versions.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> dirs;
    for (auto& [version, dir] : versions) dirs.push_back(std::move(dir));
    // An empty list would make _find_bin search the default path again, which has already failed.
    return dirs.empty() ? std::nullopt : _find_bin("postgres", dirs);
}

}  // namespace Velmor::DbUtils

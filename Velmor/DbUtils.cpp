#include "Velmor/DbUtils.hpp"

#include <algorithm>
#include <filesystem>

#include "Velmor/FindBin.hpp"

namespace Velmor::DbUtils {

std::optional<std::string> _find_bin(std::string_view name, const std::vector<std::string>& dirs) {
    try {
        return FindBin::findbin(name, {.path = dirs});
    } catch (const std::exception&) {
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

std::optional<std::string> find_postmaster() {
    if (auto found = _find_bin("postgres")) return found;
    // Debian installs the server per major version, outside the default
    // path: the newest version's bin directory.
    std::vector<std::string> dirs;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(POSTGRES_LIB_DIR, ec))
        dirs.push_back(e.path().string() + "/bin");
    std::sort(dirs.rbegin(), dirs.rend());
    return dirs.empty() ? std::nullopt : _find_bin("postgres", dirs);
}

}  // namespace Velmor::DbUtils

// Velmor::DbUtils: the programs of the two database servers the panel
// manages, found by searching directories (they come from several sources,
// so no fixed table has them).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Velmor::DbUtils {

/// The directories that alone are searched for the MySQL server daemon.
inline std::vector<std::string> MYSQLD_DIRS = {"/usr/sbin",        "/usr/bin",        "/usr/local/mysql/bin",
                                               "/usr/libexec",     "/usr/local/bin",  "/usr/local/sbin"};
/// The directories of PostgreSQL's server programs (Debian keeps them per
/// version under /usr/lib/postgresql), searched after the default path.
inline std::string POSTGRES_LIB_DIR = "/usr/lib/postgresql";

/// The program's path through the program search (the given directories
/// only, else the default search path); none when not found.  Never throws.
std::optional<std::string> _find_bin(std::string_view name, const std::vector<std::string>& dirs = {});

std::optional<std::string> find_mysql();
std::optional<std::string> find_mysql_config();
std::optional<std::string> find_mysqladmin();
std::optional<std::string> find_mysqlcheck();
std::optional<std::string> find_mysqldump();
std::optional<std::string> find_mysql_fix_privilege_tables();
std::optional<std::string> find_mysql_upgrade();
std::optional<std::string> find_mysql_install_db();
std::optional<std::string> find_mysqld();
std::optional<std::string> find_pg_dump();
std::optional<std::string> find_pg_restore();
std::optional<std::string> find_psql();
std::optional<std::string> find_postmaster();
std::optional<std::string> find_createdb();
std::optional<std::string> find_pg_ctl();
std::optional<std::string> find_createuser();
std::optional<std::string> find_dropdb();
std::optional<std::string> find_dropuser();

}  // namespace Velmor::DbUtils

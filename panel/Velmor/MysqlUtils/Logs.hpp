// Velmor::MysqlUtils::Logs: where the database server writes its error log.
// This layer answers the distribution's default place.
#pragma once

#include <string>

namespace Velmor::MysqlUtils::Logs {

/// The error log of the database server; settable for tests.
inline std::string ERROR_LOG = "/var/log/mysql/error.log";

/// The path of the database server's error log.
inline std::string get_mysql_error_log_file() { return ERROR_LOG; }

}  // namespace Velmor::MysqlUtils::Logs

// Velmor::Rekindle: small services the service object and the back-ends
// need around a start or stop: the command search path, the init-script
// lookup and the check of a service by its PID.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Velmor::Rekindle {

/// The process-wide argument list of the command (without the program
/// name); the option parser replaces it with what it leaves.
inline std::vector<std::string> ARGV;
/// True when some argument of ARGV is exactly the word.
bool has_process_arg(std::string_view word);

/// The command search path, in order; setuppath() keeps those that exist.
inline std::vector<std::string> SEARCH_PATH_DIRS = {"/usr/local/velmor/bin", "/usr/local/sbin", "/usr/local/bin",
                                                    "/usr/sbin",             "/usr/bin",        "/sbin", "/bin"};

/// Sets PATH to the directories of SEARCH_PATH_DIRS that exist.
void setuppath();

/// The full path of the service's init script, or none.
std::optional<std::string> getinitfile(std::string_view service);

/// Options of check_service.
struct CheckServiceOptions {
    std::string service{};
    std::optional<long> pid{};
    std::string check_method{};
    std::string pidfile{};
    std::string user{};
    bool ignore_systemd = false;
    /// Pattern the process's command line must match (handed on).
    std::string command_line_regex{};
};

/// A one-line status text of the running service, "" when it is not running.
std::string check_service(const CheckServiceOptions& opts);

}  // namespace Velmor::Rekindle

// Velmor::Services::Dormant: the state a daemon keeps to go dormant after
// a quiet time: whether dormancy is enabled for it (an enable file), when
// the last connection came, how many minutes of quiet make it go dormant
// and the idle time-out of a connection.
#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <string>

#include "Velmor/Config/Install.hpp"

namespace Velmor::Services {

class Dormant {
  public:
    /// The directory of the enable files ("<dir>/<service>").
    inline static std::string DORMANT_SERVICES_DIR = std::string(Velmor::Config::Install::VAR_DIR) + "/dormant_services";
    /// The marker of fast mode, inside that directory.
    static constexpr const char* FAST_MODE_MARKER = ".fast_mode";

    struct Options {
        std::string service;
        std::optional<double> minimum_idle_timeout = {};
    };
    /// PlainError for a missing service name, or an enable file that cannot
    /// be opened.
    explicit Dormant(Options options);

    void got_an_active_connection();
    std::time_t get_last_connection() const { return last_connection_; }
    int is_enabled() const { return can_go_dormant_; }
    int idle_timeout();
    double go_dormant_in_n_minutes();
    /// None when dormancy is disabled; else whether the quiet time is reached.
    std::optional<bool> should_go_dormant();
    /// Raises the quiet time to the minimum idle time-out (warning); 0 then, else 1.
    int _ensure_dormant_time_will_not_prematurely_killoff_children(const Options& options);

    const std::string& service() const { return service_; }
    const std::string& enable_file() const { return enable_file_; }

  private:
    std::string service_;
    std::string enable_file_;
    std::time_t last_connection_ = 0;
    int can_go_dormant_ = 0;
    std::optional<double> dormant_in_n_minutes_;
    std::optional<int> idle_timeout_;
};

}  // namespace Velmor::Services

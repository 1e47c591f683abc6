#include "Velmor/Services/Dormant.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>

#include <fmt/format.h>

#include "Velmor/Exception.hpp"
#include "Velmor/detail/WallClock.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/detail/Warn.hpp"

namespace Velmor::Services {

namespace {

struct Times {
    double minutes;
    int idle;
};
const Times& times_of(const std::string& service) {
    static const std::map<std::string, Times, std::less<>> table = {
        {"vlsrvd", {2, 30}}, {"zonekeeper", {5, 5}}, {"spamd", {15, 30}}, {"default", {10, 60}}};
    const auto it = table.find(service);
    return it == table.end() ? table.at("default") : it->second;
}

bool exists(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

Dormant::Dormant(Options options) : service_(options.service) {
    if (service_.empty()) throw PlainError("A dormant-service state needs the service’s name.");
    enable_file_ = DORMANT_SERVICES_DIR + "/" + service_;
    got_an_active_connection();
    _ensure_dormant_time_will_not_prematurely_killoff_children(options);
    if (exists(DORMANT_SERVICES_DIR + "/" + FAST_MODE_MARKER)) {
        idle_timeout_ = 5;
        dormant_in_n_minutes_ = 0.25;
    }
    can_go_dormant_ = exists(enable_file_) ? 1 : 0;
}

void Dormant::got_an_active_connection() { last_connection_ = detail::wall_seconds(); }

int Dormant::idle_timeout() {
    if (!idle_timeout_ || *idle_timeout_ == 0) idle_timeout_ = times_of(service_).idle;
    return *idle_timeout_;
}

double Dormant::go_dormant_in_n_minutes() {
    if (dormant_in_n_minutes_) return *dormant_in_n_minutes_;
    double minutes = times_of(service_).minutes;
    if (exists(enable_file_)) {
        std::ifstream in(enable_file_);
        if (!in)
            throw PlainError(fmt::format("The system could not open “{}”: {}", enable_file_, errno_text(errno)));
        std::string line;
        std::getline(in, line);
        // The leading number of the first line; an empty line counts as 1.
        const double n = line.empty() ? 1 : std::strtod(line.c_str(), nullptr);
        if (n > 1) minutes = n - 1;
    }
    return *(dormant_in_n_minutes_ = minutes);
}

std::optional<bool> Dormant::should_go_dormant() {
    if (!is_enabled()) return std::nullopt;
    return static_cast<double>(detail::wall_seconds() - last_connection_) >= go_dormant_in_n_minutes() * 60;
}

int Dormant::_ensure_dormant_time_will_not_prematurely_killoff_children(const Options& options) {
    const double minutes = go_dormant_in_n_minutes();
    if (options.minimum_idle_timeout && *options.minimum_idle_timeout > minutes * 60) {
        dormant_in_n_minutes_ = *options.minimum_idle_timeout / 60;
        detail::warn(fmt::format("The service “{}” would go dormant after {} minutes, before its children time out; "
                                 "it now waits {} minutes.",
                                 service_, minutes, *dormant_in_n_minutes_));
        return 0;
    }
    return 1;
}

}  // namespace Velmor::Services

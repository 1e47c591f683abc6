/*
 * Judges whether a pinned process still runs from its pin and its /proc state together; both the
 * first look in the constructor and the polling wait for its end rest on that one test.
 */
#include "Velmor/ServiceManager/Manager/Pinned.hpp"

#include <string>

#include "Velmor/Proc/Stat.hpp"
#include "Velmor/TimeHiRes.hpp"
#include "Velmor/detail/Deadline.hpp"
#include "Velmor/detail/Io.hpp"

namespace Velmor::ServiceManager::Manager {

Pinned::Pinned(pid_t pid) : pin_(pid < 2 ? 0 : pid) { found_ = !pin_.gone() && running(); }

bool Pinned::running() const {
    if (pin_.gone()) return false;
    // The state first, then the pin: while the pinned process is still
    // there, the state read was its own.
    const auto line = detail::read_small_file("/proc/" + std::to_string(pin_.pid()) + "/stat", 1023);
    if (!pin_.alive() || !line) return false;
    const auto parts = Proc::Stat::split(*line);
    const auto state = parts ? Proc::Stat::field(parts->rest, 0) : std::nullopt;
    // A state that cannot be parsed counts as running; of those read, only Z (zombie) and X (dead)
    // count as ended.
    return !state || state->empty() || (state->front() != 'Z' && state->front() != 'X');
}

bool Pinned::wait_ended(double seconds, double poll, const std::function<void()>& before_first_sleep) const {
    if (!running()) return true;
    if (before_first_sleep) before_first_sleep();
    const auto deadline = detail::Deadline::after(seconds);
    while (!deadline.passed()) {
        // The look follows each sleep, so an end during the last one still counts.
        TimeHiRes::sleep(poll);
        if (!running()) return true;
    }
    return false;
}

}  // namespace Velmor::ServiceManager::Manager

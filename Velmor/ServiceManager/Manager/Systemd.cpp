#include "Velmor/ServiceManager/Manager/Systemd.hpp"

#include <unistd.h>

#include "Velmor/detail/Runtime.hpp"

namespace Velmor::ServiceManager::Manager {

Systemd::Systemd(Options opts)
    : Backend(std::move(opts.service), opts.this_process_was_executed_by_systemd.value_or(false)),
      props_(std::move(opts.service_via_systemd)) {
    if (service().empty()) throw PlainError("The systemd back-end needs a service.");
    if (::getppid() == 1) {
        throw PlainError("The systemd back-end of “" + service() + "” cannot serve a command that systemd started.");
    }
}

bool Systemd::can(std::string_view name) const {
    return name == "reload" || name == "restart_attempt" || name == "service_via_systemd";
}

// Not built yet: start, stop and reload throw; a retry does nothing; there
// is no status text of its own (the service object checks the PID).
bool Systemd::start(Base&) { not_supported("start"); }
Value Systemd::stop(Base&) { not_supported("stop"); }
std::optional<Value> Systemd::reload(Base&) { not_supported("reload"); }
void Systemd::restart_attempt(Base&, int) {}

}  // namespace Velmor::ServiceManager::Manager

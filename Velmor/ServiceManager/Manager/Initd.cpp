#include "Velmor/ServiceManager/Manager/Initd.hpp"

namespace Velmor::ServiceManager::Manager {

Initd::Initd(Options opts)
    : Backend(std::move(opts.service), opts.this_process_was_executed_by_systemd.value_or(false)),
      init_script_(std::move(opts.init_script)) {}

bool Initd::can(std::string_view name) const { return name == "restart" || name == "reload"; }

// Not built yet: every action throws.
bool Initd::start(Base&) { not_supported("start"); }
Value Initd::stop(Base&) { not_supported("stop"); }
std::optional<bool> Initd::restart(Base&) { not_supported("restart"); }
std::optional<Value> Initd::reload(Base&) { not_supported("reload"); }

}  // namespace Velmor::ServiceManager::Manager

// Velmor::ServiceManager::Manager::Systemd: the back-end of a service that
// has a systemd unit.  It holds the unit name and the property map taken
// when it was built (never refreshed).
#pragma once

#include <string>

#include "Velmor/ServiceManager/Manager/Backend.hpp"

namespace Velmor::ServiceManager::Manager {

class Systemd final : public Backend {
  public:
    struct Options {
        std::string service{};
        Rekindle::Systemd::PropertyMap service_via_systemd{};
        std::optional<bool> this_process_was_executed_by_systemd{};
    };
    /// Throws PlainError when `service` is empty or when the parent process
    /// is PID 1 (the command started by systemd uses the init-script back-end).
    explicit Systemd(Options opts);

    std::string class_name() const override { return "Velmor::ServiceManager::Manager::Systemd"; }
    bool can(std::string_view name) const override;

    bool start(Base& service) override;
    Value stop(Base& service) override;
    std::optional<Value> reload(Base& service) override;
    void restart_attempt(Base& service, int n) override;
    const Rekindle::Systemd::PropertyMap* service_via_systemd() const override { return &props_; }

  private:
    Rekindle::Systemd::PropertyMap props_;
};

}  // namespace Velmor::ServiceManager::Manager

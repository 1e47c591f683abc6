// Velmor::ServiceManager::Manager::Initd: the back-end of a service without
// a systemd unit, and of every service when systemd itself runs the command.
#pragma once

#include <optional>
#include <string>

#include "Velmor/ServiceManager/Manager/Backend.hpp"

namespace Velmor::ServiceManager::Manager {

class Initd final : public Backend {
  public:
    struct Options {
        std::string service{};
        std::optional<std::string> init_script{};
        std::optional<bool> this_process_was_executed_by_systemd{};
    };
    explicit Initd(Options opts);

    std::string class_name() const override { return "Velmor::ServiceManager::Manager::Initd"; }
    bool can(std::string_view name) const override;

    bool start(Base& service) override;
    Value stop(Base& service) override;
    std::optional<bool> restart(Base& service) override;
    std::optional<Value> reload(Base& service) override;

  private:
    std::optional<std::string> init_script_;
};

}  // namespace Velmor::ServiceManager::Manager

// Velmor::ServiceManager::Manager::Backend: what a service object asks of
// its init-system back-end (systemd or init scripts).
//
// Required operations are pure virtual.  Optional ones ("called only when
// the back-end has a method of that name") answer can(name) and return an
// empty optional when absent; callers test can() first.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Velmor/Rekindle/Systemd.hpp"
#include "Velmor/ServiceManager/Manager/Pinned.hpp"
#include "Velmor/Value.hpp"

namespace Velmor::ServiceManager {
class Base;
}

namespace Velmor::ServiceManager::Manager {

class Backend {
  public:
    virtual ~Backend() = default;

    /// The back-end's class name ("Velmor::ServiceManager::Manager::Systemd").
    virtual std::string class_name() const = 0;
    /// Whether the back-end offers the optional operation of that name
    /// (restart, reload, restart_attempt, status_helper, check,
    /// service_via_systemd, is_up, failure_status).
    virtual bool can(std::string_view name) const = 0;

    /// The service name toward the init system.
    const std::string& service() const { return service_; }

    /// True when the start command succeeded.
    virtual bool start(Base& service) = 0;
    /// A success value, returned by the object's stop unchanged.
    virtual Value stop(Base& service) = 0;
    /// True when systemd runs this command for the unit.
    bool this_process_was_executed_by_systemd() const { return executed_by_systemd_; }
    void this_process_was_executed_by_systemd(bool value) { executed_by_systemd_ = value; }

    virtual std::optional<bool> restart(Base&) { return std::nullopt; }
    virtual std::optional<Value> reload(Base&) { return std::nullopt; }
    virtual void restart_attempt(Base&, int) {}
    virtual std::optional<std::string> status_helper(Base&) { return std::nullopt; }
    virtual std::optional<Value> check(Base&, const std::string&) { return std::nullopt; }
    /// The unit property map taken when the back-end was built; nullptr when
    /// the back-end has none.
    virtual const Rekindle::Systemd::PropertyMap* service_via_systemd() const { return nullptr; }
    virtual std::optional<bool> is_up(Base&) { return std::nullopt; }
    /// After a start that failed, with the service down: the init system's
    /// state of the service and its reason, for the report.
    virtual std::optional<std::string> failure_status(Base&) { return std::nullopt; }
    /// Why a start whose command succeeded has failed since, when the
    /// back-end can tell (a unit that systemd reports as failed); none
    /// while nothing says so.
    virtual std::optional<std::string> start_failure(Base&) { return std::nullopt; }
    /// The service's main process as the back-end sees it now, pinned; none
    /// when it knows of none.  A stop that leaves it running has failed.
    virtual std::optional<Pinned> main_process(Base&) { return std::nullopt; }

  protected:
    Backend(std::string service, bool executed_by_systemd)
        : service_(std::move(service)), executed_by_systemd_(executed_by_systemd) {}

  private:
    std::string service_;
    bool executed_by_systemd_;
};

}  // namespace Velmor::ServiceManager::Manager

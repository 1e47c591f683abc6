// Velmor::ServiceManager::Services::Named: the service "named" (the DNS server) as Debian
// installs it: run through its init script (or its systemd unit), its main
// process named by /run/named/named.pid and owned by bind.
#include <string>

#include "Velmor/ServiceManager.hpp"

namespace Velmor::ServiceManager::Services {

class Named final : public Base {
  public:
    static constexpr const char* CLASS_NAME = "Velmor::ServiceManager::Services::Named";
    inline static std::string PIDFILE = "/run/named/named.pid";

    explicit Named(const Options& args) : Base(args) {}

    std::string class_name() const override { return CLASS_NAME; }
    std::string _build_pidfile() override { return PIDFILE; }
    std::string _build_pid_exe() override { return "/named$"; }
    bool _build_support_reload() override { return true; }
    void BUILD() override {
        processowner("bind");
        Base::BUILD();
    }
};

}  // namespace Velmor::ServiceManager::Services

VELMOR_SERVICE_CLASS(Velmor::ServiceManager::Services::Named)

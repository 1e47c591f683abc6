// Velmor::ServiceManager::Services::Nginx: the service "nginx" (the web server) as Debian
// installs it: run through its init script (or its systemd unit), its main
// process named by /run/nginx.pid and owned by root.
#include <string>

#include "Velmor/ServiceManager.hpp"

namespace Velmor::ServiceManager::Services {

class Nginx final : public Base {
  public:
    static constexpr const char* CLASS_NAME = "Velmor::ServiceManager::Services::Nginx";
    inline static std::string PIDFILE = "/run/nginx.pid";

    explicit Nginx(const Options& args) : Base(args) {}

    std::string class_name() const override { return CLASS_NAME; }
    std::string _build_pidfile() override { return PIDFILE; }
    std::string _build_pid_exe() override { return "/nginx$"; }
    bool _build_support_reload() override { return true; }
    void BUILD() override {
        processowner("root");
        Base::BUILD();
    }
};

}  // namespace Velmor::ServiceManager::Services

VELMOR_SERVICE_CLASS(Velmor::ServiceManager::Services::Nginx)

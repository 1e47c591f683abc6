// Velmor::ServiceManager::Services::Exim: the service "exim" (the mail server) as Debian
// installs it: run through its init script (or its systemd unit), its main
// process named by /run/exim4/exim.pid and owned by Debian-exim.
#include <string>

#include "Velmor/ServiceManager.hpp"

namespace Velmor::ServiceManager::Services {

class Exim final : public Base {
  public:
    static constexpr const char* CLASS_NAME = "Velmor::ServiceManager::Services::Exim";
    inline static std::string PIDFILE = "/run/exim4/exim.pid";

    explicit Exim(const Options& args) : Base(args) {}

    std::string class_name() const override { return CLASS_NAME; }
    std::string _build_pidfile() override { return PIDFILE; }
    std::string _build_pid_exe() override { return "/exim4$"; }
    bool _build_support_reload() override { return true; }
    void BUILD() override {
        processowner("Debian-exim");
        Base::BUILD();
    }
};

}  // namespace Velmor::ServiceManager::Services

VELMOR_SERVICE_CLASS(Velmor::ServiceManager::Services::Exim)

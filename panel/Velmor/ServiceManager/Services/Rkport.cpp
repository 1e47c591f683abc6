// Velmor::ServiceManager::Services::Rkport: the test service "rkport", a
// daemon that listens on one TCP port (PORT) and keeps its PID in PIDFILE.
// It is started through its init script; a start retried after a failure
// first ends whatever holds the port.  It can be reloaded.
#include <string>

#include "Velmor/Config/Install.hpp"
#include "Velmor/ServiceManager.hpp"

namespace Velmor::ServiceManager::Services {

class Rkport final : public Base {
  public:
    static constexpr const char* CLASS_NAME = "Velmor::ServiceManager::Services::Rkport";
    static constexpr int PORT = 18461;
    inline static std::string PIDFILE = std::string(Config::Install::RUN_DIR) + "/rkport.pid";

    explicit Rkport(const Options& args) : Base(args) {}

    std::string class_name() const override { return CLASS_NAME; }
    std::string _build_pidfile() override { return PIDFILE; }
    std::vector<int> _build_ports() override { return {PORT}; }
    std::string _build_pid_exe() override { return "/rk_daemon$"; }
    bool _build_support_reload() override { return true; }
    int _build_suspend_time() override { return 60; }
};

}  // namespace Velmor::ServiceManager::Services

VELMOR_SERVICE_CLASS(Velmor::ServiceManager::Services::Rkport)

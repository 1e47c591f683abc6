// Velmor::ServiceManager::Services::Rkdeaf: the test service "rkdeaf", a
// daemon that ignores SIGUSR1: its graceful restart never takes, and the
// restart falls back to stop and start.  Its PID file is PIDFILE; it is
// started through its init script.
#include <string>

#include "Velmor/Config/Install.hpp"
#include "Velmor/ServiceManager.hpp"
#include "Velmor/ServiceManager/Hot.hpp"

namespace Velmor::ServiceManager::Services {

class Rkdeaf final : public Hot {
  public:
    static constexpr const char* CLASS_NAME = "Velmor::ServiceManager::Services::Rkdeaf";
    inline static std::string PIDFILE = std::string(Config::Install::RUN_DIR) + "/rkdeaf.pid";

    explicit Rkdeaf(const Options& args) : Hot(args) {}

    std::string class_name() const override { return CLASS_NAME; }
    std::string _build_pidfile() override { return PIDFILE; }
    std::string _build_pid_exe() override { return "/rk_daemon$"; }
};

}  // namespace Velmor::ServiceManager::Services

VELMOR_SERVICE_CLASS(Velmor::ServiceManager::Services::Rkdeaf)

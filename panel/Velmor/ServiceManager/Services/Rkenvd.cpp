// Velmor::ServiceManager::Services::Rkenvd: the test service "rkenvd" of
// the init-script system tests (tests/fixtures/rk_envd behind an init
// script), its PID file PIDFILE.  Its daemon may be told to write no PID
// file, to come up late, or to ignore SIGTERM.
#include <string>

#include "Velmor/Config/Install.hpp"
#include "Velmor/ServiceManager.hpp"

namespace Velmor::ServiceManager::Services {

class Rkenvd final : public Base {
  public:
    static constexpr const char* CLASS_NAME = "Velmor::ServiceManager::Services::Rkenvd";
    inline static std::string PIDFILE = std::string(Config::Install::RUN_DIR) + "/rkenvd.pid";

    explicit Rkenvd(const Options& args) : Base(args) {}

    std::string class_name() const override { return CLASS_NAME; }
    std::string _build_pidfile() override { return PIDFILE; }
    bool _build_support_reload() override { return true; }
};

}  // namespace Velmor::ServiceManager::Services

VELMOR_SERVICE_CLASS(Velmor::ServiceManager::Services::Rkenvd)

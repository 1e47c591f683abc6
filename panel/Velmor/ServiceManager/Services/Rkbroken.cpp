// Velmor::ServiceManager::Services::Rkbroken: a per-service class of the
// service "rkbroken" whose module never loads: it needs a symbol that no
// program provides, so dlopen fails with "undefined symbol".  It shows the
// factory's path for a class that exists but is broken (a warning on
// standard error, then the plain service object when the service has an
// init script or a unit, else Services::NotFound).  No actions.
#include "Velmor/ServiceManager.hpp"

extern "C" int velmor_rkbroken_symbol_that_does_not_exist();

namespace Velmor::ServiceManager::Services {

class Rkbroken final : public Base {
  public:
    static constexpr const char* CLASS_NAME = "Velmor::ServiceManager::Services::Rkbroken";
    explicit Rkbroken(const Options& args) : Base(args) {}
    std::string class_name() const override { return CLASS_NAME; }
    int suspend_time_from_elsewhere() { return velmor_rkbroken_symbol_that_does_not_exist(); }
    int _build_suspend_time() override { return suspend_time_from_elsewhere(); }
};

}  // namespace Velmor::ServiceManager::Services

VELMOR_SERVICE_CLASS(Velmor::ServiceManager::Services::Rkbroken)

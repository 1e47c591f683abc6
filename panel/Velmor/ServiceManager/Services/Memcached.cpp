// Velmor::ServiceManager::Services::Memcached: the service "memcached" (the memory cache) as Debian
// installs it: run through its init script (or its systemd unit), its main
// process named by /var/run/memcached.pid and owned by memcache.
#include <string>

#include "Velmor/ServiceManager.hpp"

namespace Velmor::ServiceManager::Services {

class Memcached final : public Base {
  public:
    static constexpr const char* CLASS_NAME = "Velmor::ServiceManager::Services::Memcached";
    inline static std::string PIDFILE = "/var/run/memcached.pid";

    explicit Memcached(const Options& args) : Base(args) {}

    std::string class_name() const override { return CLASS_NAME; }
    std::string _build_pidfile() override { return PIDFILE; }
    std::string _build_pid_exe() override { return "/memcached$"; }
    bool _build_support_reload() override { return false; }
    void BUILD() override {
        processowner("memcache");
        Base::BUILD();
    }
};

}  // namespace Velmor::ServiceManager::Services

VELMOR_SERVICE_CLASS(Velmor::ServiceManager::Services::Memcached)

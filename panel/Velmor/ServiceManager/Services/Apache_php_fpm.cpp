// Velmor::ServiceManager::Services::Apache_php_fpm: the service
// "apache_php_fpm" (the PHP FastCGI process manager of the web server) as
// Debian installs it: the distribution's PHP version, whose unit and init
// script (php<version>-fpm) the operating system's service names give.
// Its reload re-executes the master, which then gets a new PID.
#include "DebianDaemon.hpp"
#include "Velmor/Regex.hpp"

namespace Velmor::ServiceManager::Services {

inline constexpr DaemonFacts APACHE_PHP_FPM{"Velmor::ServiceManager::Services::Apache_php_fpm", nullptr, "root",
                                            "/php-fpm[0-9.]*$", true};

class Apache_php_fpm final : public DebianDaemon<APACHE_PHP_FPM> {
  public:
    using DebianDaemon<APACHE_PHP_FPM>::DebianDaemon;

    std::string _build_pidfile() override {
        const std::string v = version();
        return v.empty() ? DebianDaemon::_build_pidfile() : "/run/php/php" + v + "-fpm.pid";
    }
    std::string _build_service_binary() override {
        const std::string v = version();
        return v.empty() ? "" : "/usr/sbin/php-fpm" + v;
    }

  private:
    /// The PHP version in the name the init system knows the service by.
    std::string version() {
        auto m = Regex::cached(R"(^php([0-9]+\.[0-9]+)-fpm(?:\.service)?$)").match(_get_systemd_name(service_name()));
        return m ? m->str(1) : "";
    }
};

}  // namespace Velmor::ServiceManager::Services

VELMOR_SERVICE_CLASS(Velmor::ServiceManager::Services::Apache_php_fpm)

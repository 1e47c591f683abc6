// Velmor::ServiceManager::Services::Memcached: the service "memcached" (the memory cache) as Debian
// installs it.
#include "DebianDaemon.hpp"

namespace Velmor::ServiceManager::Services {

inline constexpr DaemonFacts MEMCACHED{"Velmor::ServiceManager::Services::Memcached", "/var/run/memcached.pid", "memcache", "/memcached$", false};
using Memcached = DebianDaemon<MEMCACHED>;

}  // namespace Velmor::ServiceManager::Services

VELMOR_SERVICE_CLASS(Velmor::ServiceManager::Services::Memcached)

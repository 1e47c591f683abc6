// Velmor::ServiceManager::Services::Postgresql: the service "postgresql"
// (the PostgreSQL database server) as Debian installs it: one cluster per
// major version, each with its own PID file and server program; the
// newest version's first cluster ("main" on a fresh install) is the one
// watched.  The init script drives every cluster; under systemd the
// postgresql unit only stands for them all (it is active while no cluster
// runs), so that cluster's own unit (postgresql@<version>-<cluster>) is
// the one driven and asked.
#include <algorithm>
#include <filesystem>
#include <memory>

#include "DebianDaemon.hpp"
#include "Velmor/Rekindle/Systemd.hpp"
#include "Velmor/ServiceManager/Manager/Systemd.hpp"

namespace Velmor::ServiceManager::Services {

inline std::string POSTGRES_LIB_DIR = "/usr/lib/postgresql";
inline std::string POSTGRES_ETC_DIR = "/etc/postgresql";
inline std::string POSTGRES_RUN_DIR = "/run/postgresql";

inline constexpr DaemonFacts POSTGRESQL{
    "Velmor::ServiceManager::Services::Postgresql", nullptr, "postgres", "/postgres$", true, nullptr, {5432}};

class Postgresql final : public DebianDaemon<POSTGRESQL> {
  public:
    using DebianDaemon<POSTGRESQL>::DebianDaemon;

    std::string _build_pidfile() override {
        const auto [version, cluster] = newest_cluster();
        return version.empty() ? "" : POSTGRES_RUN_DIR + "/" + version + "-" + cluster + ".pid";
    }
    std::string _build_service_binary() override {
        const auto [version, cluster] = newest_cluster();
        return version.empty() ? "" : POSTGRES_LIB_DIR + "/" + version + "/bin/postgres";
    }

    std::unique_ptr<Manager::Backend> _build_service_manager() override {
        auto backend = DebianDaemon::_build_service_manager();
        const auto [version, cluster] = newest_cluster();
        if (!backend->service_via_systemd() || version.empty()) return backend;
        const std::string unit = "postgresql@" + version + "-" + cluster + ".service";
        auto props = Rekindle::Systemd::has_service_via_systemd(unit);
        if (!props) return backend;
        return std::make_unique<Manager::Systemd>(
            Manager::Systemd::Options{.service = unit, .service_via_systemd = std::move(*props)});
    }

  private:
    static std::vector<std::string> subdirectories(const std::string& dir) {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
            if (e.is_directory(ec)) names.push_back(e.path().filename().string());
        }
        return names;
    }
    /// Major versions compare as numbers (9.6 < 10 < 15).
    static bool older(const std::string& a, const std::string& b) {
        const double x = std::atof(a.c_str()), y = std::atof(b.c_str());
        return x != y ? x < y : a < b;
    }
    /// (version, cluster) of the newest installed server with a cluster;
    /// empty when there is none.
    static std::pair<std::string, std::string> newest_cluster() {
        auto versions = subdirectories(POSTGRES_LIB_DIR);
        std::sort(versions.begin(), versions.end(), older);
        for (auto v = versions.rbegin(); v != versions.rend(); ++v) {
            auto clusters = subdirectories(POSTGRES_ETC_DIR + "/" + *v);
            if (clusters.empty()) continue;
            std::sort(clusters.begin(), clusters.end());
            const auto main = std::find(clusters.begin(), clusters.end(), "main");
            return {*v, main != clusters.end() ? *main : clusters.front()};
        }
        return {};
    }
};

}  // namespace Velmor::ServiceManager::Services

VELMOR_SERVICE_CLASS(Velmor::ServiceManager::Services::Postgresql)

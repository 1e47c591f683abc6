// Velmor::ServiceManager::Services::Rsyslog: the system log daemon, rsyslog,
// as Debian installs it, the class of both of its panel names (rsyslogd and
// syslogd).
//
// Debian ships no init script for it: without systemd it is started from
// its program, which daemonizes and writes its PID file.  Under systemd its
// unit is started by the socket syslog.socket as soon as anything logs; a
// stop of the unit alone would be undone within a second.  So the socket is
// stopped together with the unit, in one systemd transaction, and a start
// starts both (the unit needs the socket anyway); the unit runs it without
// a PID file (systemd names its main process).  Its HUP only reopens the
// log files, and its unit has no reload: there is no reload to offer.
#pragma once

#include <string>
#include <memory>
#include <utility>

#include "DebianDaemon.hpp"
#include "Velmor/OS.hpp"
#include "Velmor/ServiceManager/Manager/Systemd.hpp"

namespace Velmor::ServiceManager::Services {

/// The socket that starts rsyslog under systemd.
inline constexpr const char* SYSLOG_SOCKET = "syslog.socket";

template <const DaemonFacts& F>
class Rsyslog final : public DebianDaemon<F> {
  public:
    explicit Rsyslog(const Options& args) : DebianDaemon<F>(args) {}

    std::unique_ptr<Manager::Backend> _build_service_manager() override {
        auto backend = DebianDaemon<F>::_build_service_manager();
        if (auto* systemd = dynamic_cast<Manager::Systemd*>(backend.get())) {
            if (is_true(OS::fact("rsyslog_triggered_by_socket"))) systemd->stop_with({SYSLOG_SOCKET});
        }
        return backend;
    }
    std::string _build_pidfile() override {
        return this->service_manager().service_via_systemd() ? std::string() : DebianDaemon<F>::_build_pidfile();
    }
};

}  // namespace Velmor::ServiceManager::Services

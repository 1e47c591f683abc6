// Velmor::Services::Log::Display: shows a service's start-up log and its
// recent log messages after a verbose start or restart.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Velmor/Rekindle/Systemd.hpp"

namespace Velmor {
class Output;
}

namespace Velmor::Services::Log {

class Display final {
  public:
    struct Options {
        std::string service{};
        std::shared_ptr<Output> output_obj{};
        std::optional<Rekindle::Systemd::PropertyMap> service_via_systemd{};
        /// False after an action that started nothing (a stop, a reload):
        /// the start-up log is of another run, only the log messages show.
        bool startup_log = true;
    };
    /// Throws Params::Missing naming `service` or `output_obj` when absent.
    explicit Display(Options opts);

    /// Shows what there is to show; returns 1.
    int show_startup_log();

  private:
    Options opts_;
};

}  // namespace Velmor::Services::Log

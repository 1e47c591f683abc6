// Services that count as installed in a test: the service monitor's
// directory points at a scratch directory holding a file for each.
#pragma once

#include <initializer_list>
#include <string>

#include "Velmor/Local.hpp"
#include "Velmor/Vigild/Config.hpp"
#include "tests/unit/support/ScratchDir.hpp"

namespace Velmor::test {

class MonitoredServices {
  public:
    explicit MonitoredServices(std::initializer_list<std::string> services) {
        for (const auto& s : services) dir_.file(s, "");
    }

  private:
    ScratchDir dir_{"monitored"};
    Local<std::string> at_{Vigild::Config::vigild_dir, dir_.path()};
};

}  // namespace Velmor::test

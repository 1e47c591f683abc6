// Velmor::Vigild::Config: where the service monitor keeps its files, one
// per monitored service, named after the service.
#pragma once

#include <string>

#include "Velmor/Config/Install.hpp"

namespace Velmor::Vigild::Config {

inline std::string vigild_dir = std::string(Velmor::Config::Install::ETC_DIR) + "/vigild/services";

}  // namespace Velmor::Vigild::Config

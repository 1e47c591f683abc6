// Velmor::OS: facts about the operating system the command runs on.
#pragma once

#include <map>
#include <string>

namespace Velmor::OS {

/// The directory systemd creates when it runs as init.
inline std::string SYSTEMD_RUNTIME_DIR = "/run/systemd/system";

/// True when the host runs systemd.
bool is_systemd();

/// Service name -> systemd unit name where the two differ.
const std::map<std::string, std::string, std::less<>>& systemd_service_name_map();

}  // namespace Velmor::OS

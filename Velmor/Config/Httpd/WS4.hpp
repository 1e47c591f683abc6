// Velmor::Config::Httpd::WS4: whether the panel's own packaging of the web
// server is in use (a flag file), answered once per process.
#pragma once

#include <string>

#include "Velmor/Config/Install.hpp"

namespace Velmor::Config::Httpd::WS4 {

/// Present while the panel's own web-server packaging is in use.
inline std::string _FLAG_FILE = std::string(Install::VAR_DIR) + "/ws4_in_use";

/// 1 or 0, the answer of the first call until reset_cache().  Throws
/// Files::StatFailed when the flag file cannot be examined.
int is_ws4();
/// 1 when the flag file exists, else 0 (not remembered).
int _is_ws4();
/// Forgets the answer.
void reset_cache();

}  // namespace Velmor::Config::Httpd::WS4

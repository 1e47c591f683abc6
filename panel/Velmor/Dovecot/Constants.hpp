// Velmor::Dovecot::Constants: where the panel keeps the mail server's
// enabled protocol list by itself.
#pragma once

#include <string>

#include "Velmor/Config/Install.hpp"

namespace Velmor::Dovecot::Constants {

inline std::string PROTOCOLS_FILE = std::string(Velmor::Config::Install::ETC_DIR) + "/dovecot/protocols";

}  // namespace Velmor::Dovecot::Constants

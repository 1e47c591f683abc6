#include "Velmor/Services/Command.hpp"

namespace Velmor::Services::Command {

// Not built yet: no command line is ignored.
int should_ignore_this_command(std::string_view /*cmdline*/) { return 0; }

}  // namespace Velmor::Services::Command

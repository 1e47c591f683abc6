// Velmor::Services::Command: command lines of auxiliary processes that must
// never be taken for a service's own process (the log-tracking daemon, the
// IMAP server's helpers, start/stop wrappers, the panel's own scripts and
// the command itself, someone tailing or tracing a service).
#pragma once

#include <string_view>

namespace Velmor::Services::Command {

/// 1 when the process with this command line is to be ignored, else 0.
/// Cannot fail; an empty command line gives 0.
int should_ignore_this_command(std::string_view cmdline);

}  // namespace Velmor::Services::Command

// Velmor::Services::Env: the environment and working directory every daemon
// the command starts inherits.  The run sequence calls it once, before the
// service object exists, so that init scripts, systemctl and daemons
// started directly all see the same clean environment.
#pragma once

#include <string>

namespace Velmor::Services::Env {

/// The fixed home, account and working directory of started daemons.
inline std::string DAEMON_HOME = "/root";
inline std::string DAEMON_USER = "root";
inline std::string DAEMON_CWD = "/";

/// Keeps only the safe variables (and a few the panel needs), removes TMP
/// and TEMP, sets HOME, USER, REKINDLE=1 and TZ (the server's time zone),
/// then moves to DAEMON_CWD.  Throws PlainError when the working directory
/// cannot be changed; the environment is already set then.  Calling it
/// again gives the same result.
void setup_env_for_starting_a_daemon();

}  // namespace Velmor::Services::Env

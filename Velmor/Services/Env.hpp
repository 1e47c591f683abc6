// Velmor::Services::Env: the environment daemons are started in.
#pragma once

namespace Velmor::Services::Env {

/// Gives the process the environment and working directory of a started
/// daemon.  Throws PlainError when the working directory cannot be changed.
void setup_env_for_starting_a_daemon();

}  // namespace Velmor::Services::Env

// Velmor::Rlimit::Unset: lifts this process's resource limits before a
// daemon is started, so that the daemon does not inherit the command's.
#pragma once

#include <string>
#include <vector>

namespace Velmor::Rlimit::Unset {

/// The limits lifted: CPU time, file size, data, resident and address
/// space.  (Stack, core files and open files keep their own rules.)
inline const std::vector<std::string> LIFTED = {"CPU", "FSIZE", "DATA", "RSS", "AS"};

/// Each lifted limit goes to "no limit"; where the kernel refuses to raise
/// a hard limit (no privilege), the soft limit goes up to the hard one.
/// Never throws, reports nothing.
void unset_rlimits() noexcept;

}  // namespace Velmor::Rlimit::Unset

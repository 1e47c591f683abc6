// Velmor::detail::spawn: the one fast spawner (posix_spawn) of the runners.
//
// The child gets in, out and err as descriptors 0, 1 and 2 (-1 leaves that
// stream as this process has it), every other descriptor closed, an empty
// signal mask and default dispositions.  A bare program name is searched
// along PATH.  An error of the start itself (missing program, no exec
// permission, no interpreter, no memory) is returned, not a child: glibc's
// posix_spawn reports the exec error of its child synchronously.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace Velmor::detail {

struct SpawnResult {
    pid_t pid = 0;  // 0 when nothing was started
    int error = 0;  // the error number of a failed start
};

/// env: "NAME=value" entries, or nullptr for this process's environment.
/// Fails: pid 0 and the error number of posix_spawn (nothing started).
SpawnResult spawn(const std::string& program, const std::vector<std::string>& argv, int in, int out, int err,
                  const std::vector<std::string>* env);

}  // namespace Velmor::detail

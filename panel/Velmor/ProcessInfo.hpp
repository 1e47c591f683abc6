// Velmor::ProcessInfo: the ancestry of this process.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace Velmor::ProcessInfo {

/// Where the parent links are read (the process file system).
inline std::string PROC_PATH = "/proc";

/// This process's PID, then its parent's, and so on up to the first
/// process of the PID namespace.  Never loops; stops where a record
/// cannot be read (an ancestor that ended meanwhile).
std::vector<pid_t> get_pid_lineage();

}  // namespace Velmor::ProcessInfo

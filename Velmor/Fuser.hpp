// Velmor::Fuser: which processes hold given files open.  Reads the process
// file system (Velmor::Proc::PID::PROC_PATH); never throws: unreadable
// directories and links are skipped.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace Velmor::Fuser {

/// Each given path that some process holds open → the PIDs holding it, in
/// text order of the PIDs.  Only the exact path as the kernel shows it counts.
std::map<std::string, std::vector<std::string>> check(const std::vector<std::string>& files);
/// The PIDs listed in the process file system (empty when it cannot be opened).
std::vector<std::string> running_processes();
/// The given paths that the process has open, once each, sorted.
std::vector<std::string> proc_has_open_files(const std::string& pid, const std::vector<std::string>& files);

}  // namespace Velmor::Fuser

// Velmor::Proc::Bin: the executable of a process.
#pragma once

#include <string>
#include <string_view>

namespace Velmor::Proc::Bin {

/// The target of the process's exe link (else of its first mapped file's
/// link), without a " (deleted)" mark; "" when unreadable or for no PID.
std::string getbin(std::string_view pid);
/// An exe link's target without the " (deleted)" mark the kernel adds once
/// the file was replaced or removed.
std::string without_deleted_mark(std::string target);

}  // namespace Velmor::Proc::Bin

// Velmor::IONice: this process's I/O scheduling class, through the
// system's I/O-priority tool.  Never throws: invalid arguments are warned
// about and give none, a missing tool gives none, a failing tool gives 0.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace Velmor::IONice {

/// Class names and numbers.
inline const std::map<std::string, int, std::less<>> class_map = {
    {"keep", 0}, {"real time", 1}, {"best-effort", 2}, {"idle", 3}};

/// Sets the class (0-3 or a class_map name; an unprivileged caller's class
/// is dropped) and the class data (0-7).  1 when the tool succeeded, 0 when
/// it failed (a tool killed by a signal failed), none when an argument is
/// invalid or the tool is missing.
std::optional<int> ionice(std::string_view cls, std::string_view data);
/// Back to the default class.  1 / 0 / none as above.
std::optional<int> reset();
/// The tool's report for this process, one line; none without the tool.
std::optional<std::string> get_ionice();

}  // namespace Velmor::IONice

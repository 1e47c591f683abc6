// Velmor::LoadModule::Name: the module names of the files in a directory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Velmor::LoadModule::Name {

/// Names of the entries longer than the suffix that end in it, suffix
/// removed, in directory order; none when the directory does not exist.
/// Throws Files::DirOpenFailed / Files::DirReadFailed (path, error).
std::vector<std::string> get_module_names_from_directory(const std::string& directory);

}  // namespace Velmor::LoadModule::Name

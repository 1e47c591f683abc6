// Velmor::Slurper: read and write whole files in one call.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "Velmor/FileUtils/Write.hpp"

namespace Velmor::Slurper {

/// The content (Velmor::LoadFile::load; throws, also when missing).
std::string read(std::string_view path);
/// The content split on "\n" without the line ends; trailing empty lines
/// are dropped.
std::vector<std::string> read_lines(std::string_view path);
/// The entry names, without "." and "..".  Throws Files::DirOpenFailed
/// (path, error) or Files::DirReadFailed.
std::vector<std::string> read_dir(std::string_view path);
/// Replaces path (Velmor::FileUtils::Write::overwrite); returns 1, throws
/// on failure.
int write(std::string_view path, std::string_view content, mode_t perms = FileUtils::Write::DEFAULT_PERMS);
int write(std::string_view path, std::string_view content, const FileUtils::Write::Options& options);

}  // namespace Velmor::Slurper

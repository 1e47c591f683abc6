// Velmor::SafeDir::MK: making a directory with exact permissions.
#pragma once

#include <sys/types.h>

#include <string>

namespace Velmor::SafeDir::MK {

/// Creates `dir` (and its missing parents) with exactly `mode` whatever the
/// umask; an existing directory is left as it is.  Refuses to follow a
/// symbolic link in place of the last component.  False, with errno set,
/// when a directory could not be made (a file in the way included).
bool safemkdir(const std::string& dir, mode_t mode = 0755);

}  // namespace Velmor::SafeDir::MK

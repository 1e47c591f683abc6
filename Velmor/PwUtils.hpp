// Velmor::PwUtils: a user given by name or by ID, as a user ID.
#pragma once

#include <sys/types.h>

#include <string_view>

namespace Velmor::PwUtils {

/// Digits are the user ID itself; a name is looked up.  Params::Missing for
/// an empty user, Users::NotFound (name) for an unknown one.
uid_t normalize_to_uid(std::string_view user);

}  // namespace Velmor::PwUtils

// Velmor::PwUtils: a user given by name or ID, as a user ID.
#pragma once

#include <sys/types.h>

#include <string_view>

namespace Velmor::PwUtils {

/// The user ID: digits stand as they are, a name is looked up (without the
/// shadow file).  Throws Params::Missing for an empty user,
/// Users::NotFound (with the name) for an unknown one.
uid_t normalize_to_uid(std::string_view user);

}  // namespace Velmor::PwUtils

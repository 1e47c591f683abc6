// Velmor::AccessIds: running code as another user.
#pragma once

#include <functional>
#include <string>

namespace Velmor::AccessIds {

/// Runs `code` in a forked child switched permanently to `user` (its
/// primary group, no other groups) and waits for it.  True when the child
/// switched and `code` returned normally; false when the user is unknown,
/// the switch failed, or `code` threw.  The caller's IDs never change.
bool runasuser(const std::string& user, const std::function<void()>& code);

}  // namespace Velmor::AccessIds

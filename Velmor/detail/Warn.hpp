// Velmor::detail::warn: the process-wide warning channel (Perl's `warn`).
//
// Warnings go to standard error unless `warn_handler` is set; tests capture
// them with Velmor::Local on that package variable.  A warning never changes
// the caller's errno and never throws.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace Velmor::detail {

/// Receives each warning text, a line break at its end.  Empty: standard error.
inline std::function<void(const std::string&)> warn_handler;

/// Issues one warning; adds a line break when the text has none.
void warn(std::string_view text) noexcept;

}  // namespace Velmor::detail

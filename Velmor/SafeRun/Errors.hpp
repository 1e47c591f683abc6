// Velmor::SafeRun::Errors: the runners of SafeRun::Simple that choose what
// happens to standard error, each as text and as lines.  Lines are the text
// split at every newline without the newlines; trailing empty lines are
// dropped, leading and inner ones kept; no text gives no lines.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Velmor/SafeRun/Simple.hpp"

namespace Velmor::SafeRun::Errors {

using Simple::Command;

std::optional<std::string> saferunallerrors(const Command& cmd);
std::optional<std::string> saferunnoerror(const Command& cmd);
std::optional<std::string> saferunonlyerrors(const Command& cmd);

std::vector<std::string> saferunallerrors_lines(const Command& cmd);
std::vector<std::string> saferunnoerror_lines(const Command& cmd);
std::vector<std::string> saferunonlyerrors_lines(const Command& cmd);

/// The line split described above.
std::vector<std::string> split_lines(const std::optional<std::string>& text);

}  // namespace Velmor::SafeRun::Errors
